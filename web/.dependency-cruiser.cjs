// The front end's subsystems import one way: app (the pages) -> workspace -> library -> shell. The spelling
// engine (lexicon) and the stand-in web service (standin) stand apart. A type may cross upwards where a model
// type lives above its user; tests, their helpers and benchmarks may reach anything they check.
// Run: npx depcruise --config .dependency-cruiser.cjs app shell library workspace lexicon standin

const notTests = '\\.test\\.(ts|mjs)$|/testing/|/tests/|/bench/'
const valueImport = { dependencyTypesNot: ['type-only'] }

/** A rule that `from` imports nothing (but types) under any folder of `to`. */
const never = (name, comment, from, to) => ({
  name, comment, severity: 'error',
  from: { path: `^(${from})/`, pathNot: notTests },
  to: { path: `^(${to})/`, ...valueImport },
})

module.exports = {
  forbidden: [
    never('shell-imports-above', 'The frame imports nothing of the library or the workspace.', 'shell', 'library|workspace|app'),
    never('library-imports-above', 'The library imports nothing of the workspace or the pages.', 'library', 'workspace|app'),
    never('workspace-imports-pages', 'The workspace imports nothing of the pages.', 'workspace', 'app'),
    never('lexicon-stands-apart', 'The spelling engine imports nothing of the app.', 'lexicon', 'shell|library|workspace|app|standin'),
    never('standin-stands-apart', 'The stand-in web service imports nothing of the app.', 'standin', 'shell|library|workspace|app|lexicon'),
    never('standin-only-for-tests', 'Only tests start the stand-in web service.', 'app|shell|library|workspace|lexicon', 'standin'),
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '^(node_modules|\\.nuxt|\\.output|public)/|/wasm/' },
    tsPreCompilationDeps: true,
    // The aliases of nuxt.config.ts (@shell, @library, @workspace, @lexicon), as `nuxt prepare` writes them.
    tsConfig: { fileName: 'tsconfig.layers.json' },
  },
}
