// Shared set-up of the Node tests: the built module and fixture word list (paths from test.sh), and a
// stand-in asset server on 127.0.0.1 that the page-relative fetches of the loader are pointed at.
import { readFileSync } from 'node:fs'
import { createServer } from 'node:http'

function required(name) {
  const value = process.env[name]
  if (!value) throw new Error(`${name} is not set; run these tests through web/lexicon/test.sh`)
  return value
}

export const wasmPath = required('LEXICON_WASM')
export const fixturePath = required('LEXICON_FIXTURE_FST')
export const wasmBytes = () => new Uint8Array(readFileSync(wasmPath))
export const fixtureBytes = () => new Uint8Array(readFileSync(fixturePath))

/**
 * Serves `files` (path -> { status, body, type }) and points the global fetch's root-relative paths at it.
 * Returns the request log and a stop function that restores fetch.
 */
export async function startAssetServer(files) {
  const requests = []
  const server = createServer((request, response) => {
    requests.push(request.url)
    const file = files[request.url]
    if (!file) {
      response.writeHead(404).end()
      return
    }
    response.writeHead(file.status ?? 200, { 'Content-Type': file.type ?? 'application/octet-stream' })
    response.end(file.body)
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const base = `http://127.0.0.1:${server.address().port}`
  const realFetch = globalThis.fetch
  globalThis.fetch = (input, init) =>
    realFetch(typeof input === 'string' && input.startsWith('/') ? base + input : input, init)
  return {
    base,
    requests,
    async stop() {
      globalThis.fetch = realFetch
      await new Promise((resolve) => server.close(resolve))
    },
  }
}
