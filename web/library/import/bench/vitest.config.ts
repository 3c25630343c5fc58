// Runs the import benchmarks, which the unit-test run leaves out:
//   cd web && npx vitest run --config library/import/bench/vitest.config.ts
import { defineConfig } from 'vitest/config'
import unitTests from '../../../vitest.config'

export default defineConfig({
  resolve: unitTests.resolve,
  test: {
    include: ['library/import/bench/*.bench.ts'],
    testTimeout: 600_000,
    hookTimeout: 600_000,
  },
})
