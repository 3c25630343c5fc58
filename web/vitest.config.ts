import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath } from 'node:url'

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url))

// Unit tests of every subsystem; a test that needs a DOM says so with `// @vitest-environment happy-dom`.
// Single-file components compile through the Vue plugin; the UI kit ships untranspiled CSS imports, so it is
// inlined rather than loaded by Node.
export default defineConfig({
  plugins: [vue()],
  resolve: {
    alias: {
      '@shell': here('./shell'),
      '@library': here('./library'),
      '@workspace': here('./workspace'),
      '@lexicon': here('./lexicon'),
    },
  },
  test: {
    include: ['{shell,library,workspace,lexicon,standin}/**/*.test.ts'],
    environment: 'node',
    // Component tests compile the UI kit on first mount, which takes seconds on a busy machine; a hung test
    // still fails, just later.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    setupFiles: ['./tests/unit/dom-setup.ts'],
    server: { deps: { inline: ['vuetify'] } },
    css: false,
  },
})
