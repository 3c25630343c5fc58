// Builds the editor fixture page with Vite into a folder, for the browser tests and the typing benchmark.
import { fileURLToPath } from 'node:url'
import { build } from 'vite'
import vue from '@vitejs/plugin-vue'

const here = fileURLToPath(new URL('.', import.meta.url))
const web = fileURLToPath(new URL('../../../', import.meta.url))

export async function buildEditorFixture(outDir) {
  await build({
    root: here,
    base: './',
    logLevel: 'warn',
    configFile: false,
    plugins: [vue()],
    resolve: {
      alias: {
        '@shell': `${web}shell`,
        '@library': `${web}library`,
        '@workspace': `${web}workspace`,
        '@lexicon': `${web}lexicon`,
      },
    },
    build: { outDir, emptyOutDir: true, minify: false, sourcemap: false },
  })
}
