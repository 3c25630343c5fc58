// Lint rules: the Nuxt config's standard set (JavaScript, TypeScript and Vue recommended rules), which knows the
// app's aliases and auto-imports because `nuxt prepare` writes it into .nuxt/.
import withNuxt from './.nuxt/eslint.config.mjs'

// A leading underscore marks a value left out on purpose (a destructured field dropped, an unused parameter).
const unusedVars = ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', destructuredArrayIgnorePattern: '^_', ignoreRestSiblings: true }]

export default withNuxt(
  { ignores: ['.output/**', 'dist/**', 'public/**'] },
  { files: ['**/*.js', '**/*.mjs'], rules: { 'no-unused-vars': unusedVars } },
  // The stand-in's answers and the test fixture's component handles are untyped JSON and instances.
  { files: ['standin/**', 'tests/**'], rules: { '@typescript-eslint/no-explicit-any': 'off' } },
  {
    rules: {
      '@typescript-eslint/no-unused-vars': unusedVars,
      // Records keyed by ids are emptied with `delete`; a Map for each would only add conversions.
      '@typescript-eslint/no-dynamic-delete': 'off',
    },
  },
)
