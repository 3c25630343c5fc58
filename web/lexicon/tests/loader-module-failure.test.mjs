// A module that cannot be loaded fails every loader call, and the failure stays cached until reset.
// Its own file, so that the module is not already instantiated by another test of the process.
import assert from 'node:assert/strict'
import { after, test } from 'node:test'

import { createLexicon, generateDetailedForms, generateWordForms, resetLexiconCache } from '../index.js'
import { fixtureBytes, startAssetServer, wasmBytes } from './support.mjs'

const server = await startAssetServer({ '/lexicon.fst': { body: fixtureBytes() } })
after(() => server.stop())

test('a missing module rejects every loader call, cached, until the cache is reset', async () => {
  await assert.rejects(createLexicon({ wasm: '/lexicon.wasm' }), /lexicon module .*\/lexicon\.wasm: 404/)
  await assert.rejects(generateWordForms('stop', 'verb', { wasm: wasmBytes() }), /404/)
  await assert.rejects(generateDetailedForms('box', 'noun'), /404/)
  await assert.rejects(createLexicon(), /404/)
  assert.equal(server.requests.filter((url) => url === '/lexicon.wasm').length, 1)

  await resetLexiconCache()
  const lexicon = await createLexicon({ wasm: wasmBytes() })
  assert.equal(lexicon.isKnown('paris'), true)
  lexicon.free()
})
