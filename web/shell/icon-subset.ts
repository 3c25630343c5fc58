// Build step: the icon font's style sheet holds a rule for each of its ~7,400 icons, and every window would keep all
// of them in memory. The app's sheet keeps the rules of the icons its sources and the UI kit's aliases name, and the
// font's other rules (the font face, sizes, rotations).
import { readdirSync, readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import path from 'node:path'

const ICON_SHEET = /[\\/]@mdi[\\/]font[\\/]css[\\/]materialdesignicons\.css$/
const ICON_NAME = /\bmdi-[a-z0-9]+(?:-[a-z0-9]+)*/g
const ICON_RULE = /\.(mdi-[a-z0-9-]+)::before\s*\{\s*content:\s*"\\[0-9A-Fa-f]+";?\s*\}\s*/g
const SOURCE_FILE = /\.(vue|ts|mjs|js)$/

/** Every icon name (`mdi-…`) written in `text`. */
export function iconNamesIn(text: string): Set<string> {
  return new Set(text.match(ICON_NAME))
}

/** The icon sheet without the rules of icons not in `keep`; every other rule stays as it was. */
export function keepIcons(css: string, keep: ReadonlySet<string>): string {
  return css.replace(ICON_RULE, (rule, name: string) => (keep.has(name) ? rule : ''))
}

function sourcesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && SOURCE_FILE.test(entry.name) && !entry.parentPath.includes('node_modules'))
    .map((entry) => path.join(entry.parentPath, entry.name))
}

/**
 * The Vite plugin. `sourceDirs`: the folders whose files name icons. A name built at run time from parts is not
 * found, so sources write each icon's whole name. The names are read when the sheet is first built.
 */
export function iconSubset(sourceDirs: string[]) {
  const usedIcons = () => {
    const kitAliases = createRequire(import.meta.url).resolve('vuetify/iconsets/mdi')
    const files = [kitAliases, ...sourceDirs.flatMap(sourcesUnder)]
    return new Set(files.flatMap((file) => [...iconNamesIn(readFileSync(file, 'utf8'))]))
  }
  return {
    name: 'icon-subset',
    enforce: 'pre' as const,
    transform(code: string, id: string) {
      if (!ICON_SHEET.test(id.split('?')[0] ?? id)) return null
      return { code: keepIcons(code, usedIcons()), map: null }
    },
  }
}
