import { readdirSync, readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { iconNamesIn, iconSubset, keepIcons } from './icon-subset'

const web = fileURLToPath(new URL('..', import.meta.url))
const appSources = ['app', 'shell', 'library', 'workspace'].map((dir) => path.join(web, dir))

const SHEET = `@font-face {
  font-family: "Material Design Icons";
  src: url("../fonts/materialdesignicons-webfont.woff2?v=7.4.47") format("woff2");
}

.mdi:before,
.mdi-set {
  display: inline-block;
}

.mdi-pencil::before {
  content: "\\F03EB";
}

.mdi-pencil-outline::before {
  content: "\\F0CB6";
}

.mdi-format-header-1::before {
  content: "\\F026B";
}

.mdi-18px.mdi-set, .mdi-18px.mdi:before {
  font-size: 18px;
}

.mdi-rotate-45:before {
  transform: rotate(45deg);
}
`

describe('icon sheet subset', () => {
  it('keeps the named icons and every rule that is not an icon', () => {
    const kept = keepIcons(SHEET, new Set(['mdi-pencil-outline', 'mdi-format-header-1']))
    expect(kept).toContain('.mdi-pencil-outline::before')
    expect(kept).toContain('.mdi-format-header-1::before')
    expect(kept).not.toMatch(/\.mdi-pencil::before/)
    for (const rule of ['@font-face', '.mdi:before,\n.mdi-set', '.mdi-18px.mdi-set', '.mdi-rotate-45:before']) {
      expect(kept).toContain(rule)
    }
  })

  it.each([
    ['an attribute', '<v-btn icon="mdi-arrow-up" />', ['mdi-arrow-up']],
    ['a name ending in a digit', "icon: 'mdi-format-header-1',", ['mdi-format-header-1']],
    ['several in one line', "binOpen ? 'mdi-chevron-up' : 'mdi-chevron-down'", ['mdi-chevron-up', 'mdi-chevron-down']],
    ['a class list', 'class="mdi mdi-spin mdi-loading"', ['mdi-spin', 'mdi-loading']],
  ])('finds icon names in %s', (_what, text, names) => {
    expect([...iconNamesIn(text)]).toEqual(names)
  })

  it('leaves every icon the app names in the sheet it builds, and only a small part of the others', () => {
    const sheetPath = createRequire(import.meta.url).resolve('@mdi/font/css/materialdesignicons.css')
    const full = readFileSync(sheetPath, 'utf8')
    const built = iconSubset(appSources).transform(full, `${sheetPath}?inline`)?.code ?? ''

    const named = appSources.flatMap((dir) => readdirSync(dir, { recursive: true, encoding: 'utf8' })
      .filter((file) => /\.(vue|ts)$/.test(file) && !file.includes('node_modules'))
      .flatMap((file) => [...iconNamesIn(readFileSync(path.join(dir, file), 'utf8'))]))
    const inFont = named.filter((name) => full.includes(`.${name}::before`))
    expect(inFont.length).toBeGreaterThan(50)
    for (const name of [...inFont, 'mdi-checkbox-marked', 'mdi-close']) expect(built).toContain(`.${name}::before`)
    expect(built.length).toBeLessThan(full.length / 10)
  })

  it('finds no icon name built from parts at run time in the app sources', () => {
    const builtFromParts = /mdi-\$\{|['"`]mdi-['"`]\s*\+/
    const offenders = appSources.flatMap((dir) => readdirSync(dir, { recursive: true, encoding: 'utf8' })
      .filter((file) => /\.(vue|ts)$/.test(file) && !file.includes('node_modules'))
      .filter((file) => builtFromParts.test(readFileSync(path.join(dir, file), 'utf8'))))
    expect(offenders).toEqual([])
  })
})
