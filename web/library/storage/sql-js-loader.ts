// Loads the in-browser SQLite engine once per page.

import initSqlJs, { type SqlJsStatic } from 'sql.js'

/** Where the app serves the engine's WebAssembly file (copied into web/public by the web build). */
const SQL_WASM_URL = '/sql-wasm.wasm'

/**
 * Makes a loader that runs `init` on first call and shares its promise with every later call, also when it
 * failed: a broken engine stays broken until the page is reloaded rather than being fetched again and again.
 */
export function createSqlJsLoader(init: () => Promise<SqlJsStatic>): () => Promise<SqlJsStatic> {
  let loading: Promise<SqlJsStatic> | undefined
  return () => (loading ??= init())
}

// Under Node (the unit tests, scripts) the engine's glue finds its WebAssembly file next to itself.
const runsInNode = typeof globalThis.process?.versions?.node === 'string'

export const loadSqlJs = createSqlJsLoader(() =>
  initSqlJs(runsInNode ? {} : { locateFile: () => SQL_WASM_URL }))
