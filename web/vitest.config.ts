import { defineConfig } from 'vitest/config'
import { fileURLToPath } from 'node:url'

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url))

// Unit tests of every subsystem; a test that needs a DOM says so with `// @vitest-environment happy-dom`.
export default defineConfig({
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
  },
})
