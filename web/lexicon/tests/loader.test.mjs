// The loader: one download of the module and of the word list per page, shared by every engine, and a
// word-list failure that stays cached. Root-relative fetches go to a stand-in asset server on 127.0.0.1.
// The module, once instantiated, stays for the process; loader-module-failure.test.mjs covers its failure.
import assert from 'node:assert/strict'
import { afterEach, test } from 'node:test'

import {
  DICTIONARY_URL,
  createLexicon,
  createLoadedLexicon,
  generateDetailedForms,
  generateWordForms,
  resetLexiconCache,
} from '../index.js'
import { fixtureBytes, startAssetServer, wasmBytes } from './support.mjs'

let server = null
afterEach(async () => {
  await server?.stop()
  server = null
  await resetLexiconCache()
})

const wasmFile = () => ({ body: wasmBytes(), type: 'application/wasm' })

test('fetches the module and the word list once for many engines', async () => {
  assert.equal(DICTIONARY_URL, '/lexicon.fst')
  server = await startAssetServer({ '/lexicon.wasm': wasmFile(), '/lexicon.fst': { body: fixtureBytes() } })
  const [first, second] = await Promise.all([createLexicon(), createLexicon()])
  const third = await createLexicon()
  assert.deepEqual(server.requests.sort(), ['/lexicon.fst', '/lexicon.wasm'])
  assert.deepEqual([...first.checkText('Teh cat')], [0, 3])
  first.setCustomWords(['teh'])
  assert.deepEqual([...second.checkText('Teh cat')], [0, 3], 'each engine has its own custom words')
  for (const lexicon of [first, second, third]) lexicon.free()
})

test('starts engines at once only once the page\'s own word list has arrived', async () => {
  server = await startAssetServer({ '/lexicon.wasm': wasmFile(), '/lexicon.fst': { body: fixtureBytes() } })
  assert.equal(createLoadedLexicon(), null)
  ;(await createLexicon({ dictionary: fixtureBytes() })).free()
  assert.equal(createLoadedLexicon(), null, 'bytes at hand are not the page\'s word list')
  ;(await createLexicon()).free()
  const atOnce = createLoadedLexicon()
  assert.deepEqual([...atOnce.checkText('Teh cat')], [0, 3])
  atOnce.free()
  assert.equal(server.requests.filter((url) => url === DICTIONARY_URL).length, 1)
  await resetLexiconCache()
  assert.equal(createLoadedLexicon(), null)
})

test('uses word-list bytes at hand without fetching', async () => {
  server = await startAssetServer({ '/lexicon.wasm': wasmFile() })
  const lexicon = await createLexicon({ dictionary: fixtureBytes() })
  assert.equal(lexicon.isKnown('paris'), true)
  assert.ok(!server.requests.includes(DICTIONARY_URL))
  lexicon.free()
})

test('a failed word-list fetch rejects and stays failed without a new request', async () => {
  server = await startAssetServer({ '/lexicon.wasm': wasmFile() })
  await assert.rejects(createLexicon(), { message: 'dictionary /lexicon.fst: 404' })
  await assert.rejects(createLexicon(), { message: 'dictionary /lexicon.fst: 404' })
  assert.equal(server.requests.filter((url) => url === DICTIONARY_URL).length, 1)

  await resetLexiconCache()
  const lexicon = await createLexicon({ dictionary: fixtureBytes() })
  lexicon.free()
})

test('word forms need only the module', async () => {
  server = await startAssetServer({})
  assert.deepEqual(await generateWordForms('stop', 'verb', { wasm: wasmBytes() }), ['stops', 'stopping', 'stopped'])
  assert.deepEqual(await generateDetailedForms('box', 'noun'), [{ kind: 'plural', form: 'boxes' }])
  assert.deepEqual(await generateDetailedForms('happy', 'adjective'), [
    { kind: 'comparative', form: 'happier' },
    { kind: 'superlative', form: 'happiest' },
    { kind: 'adverb', form: 'happily' },
  ])
  assert.deepEqual(server.requests, [])
})
