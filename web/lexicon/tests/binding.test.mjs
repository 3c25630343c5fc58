// The real module through the binding, under a no-eval policy (test.sh runs Node with
// --disallow-code-generation-from-strings).
import assert from 'node:assert/strict'
import { test } from 'node:test'

import init, { initSync, Lexicon, generateForms, generateFormsDetailed } from '../binding.js'
import { fixtureBytes, wasmBytes } from './support.mjs'

const exports = await init({ module_or_path: wasmBytes() })

test('runs with code generation from strings disallowed', () => {
  assert.throws(() => eval('1'), EvalError)
  assert.throws(() => new Function('return 1'), EvalError)
})

test('initialises once and hands back the same exports', async () => {
  assert.equal(await init({ module_or_path: wasmBytes() }), exports)
  assert.equal(initSync({ module: wasmBytes() }), exports)
})

test('refuses bytes that are not a word list', () => {
  for (const bytes of [new Uint8Array(0), new Uint8Array(35), Uint8Array.from({ length: 40 }, (_, i) => (i === 0 ? 4 : 0))]) {
    assert.throws(() => new Lexicon(bytes), { message: 'malformed dictionary: FST error' })
  }
})

test('checkText reports unknown words as UTF-16 ranges', () => {
  const lexicon = new Lexicon(fixtureBytes())
  const cases = [
    ['', []],
    ['The cat ran.', []],
    ['Teh cat', [0, 3]],
    ['\u{1F600} teh', [3, 6]],
    // A lone surrogate becomes U+FFFD, still one unit, so later offsets do not shift.
    ['\uD800teh cat teh', [1, 4, 9, 12]],
    ['teh\uDC00', [0, 3]],
    ['don\u2019t dxn\uFF07t', [6, 9]],
  ]
  for (const [text, expected] of cases) {
    const ranges = lexicon.checkText(text)
    assert.ok(ranges instanceof Uint32Array)
    assert.deepEqual([...ranges], expected, text)
  }
  assert.notEqual(lexicon.checkText('teh'), lexicon.checkText('teh'), 'a fresh array each time')
  lexicon.free()
})

test('known words, classification and custom words', () => {
  const lexicon = new Lexicon(fixtureBytes())
  assert.equal(lexicon.isKnown('Paris'), true)
  assert.equal(lexicon.isKnown('nonadsorbent'), false)
  assert.equal(lexicon.isKnown("Orwell's"), true)
  assert.equal(lexicon.classify('paris'), 16)
  assert.equal(lexicon.classify('the'), undefined)
  assert.equal(lexicon.classify('nonadsorbent'), 1)

  assert.deepEqual([...lexicon.checkText('Zorblat ran')], [0, 7])
  lexicon.setCustomWords(['Zorblat', 'Ta\u2019vek'], new Uint8Array([16]))
  assert.equal(lexicon.customWordCount(), 2)
  assert.equal(lexicon.isKnown('ZORBLAT\u2019s'), true)
  assert.equal(lexicon.isKnown("Ta'vek"), true)
  assert.equal(lexicon.classify('zorblat'), 16)
  assert.equal(lexicon.classify('Ta\u2019vek'), undefined)
  assert.deepEqual([...lexicon.checkText('Zorblat ran, Ta\u2019vek ran')], [])

  assert.throws(() => lexicon.setCustomWords(['Kal', 7]), { message: 'array contains a value of the wrong type' })
  assert.equal(lexicon.customWordCount(), 2, 'a refused list changes nothing')

  lexicon.setCustomWords(['Kal', 'kal', ''], [5, 7])
  assert.equal(lexicon.customWordCount(), 1)
  assert.equal(lexicon.classify('KAL'), 7)
  lexicon.setCustomWords([])
  assert.equal(lexicon.customWordCount(), 0)
  assert.deepEqual([...lexicon.checkText('Zorblat ran')], [0, 7])
  lexicon.free()
})

test('engines share nothing but the module', () => {
  const editor = new Lexicon(fixtureBytes())
  const scan = new Lexicon(fixtureBytes())
  editor.setCustomWords(['Zorblat'])
  assert.equal(editor.isKnown('zorblat'), true)
  assert.equal(scan.isKnown('zorblat'), false)
  editor.free()
  scan.free()
})

test('checkText and isKnown stay right as texts grow and the module memory grows between calls', () => {
  const lexicon = new Lexicon(fixtureBytes())
  const first = lexicon.checkText('teh cat')
  assert.deepEqual([...first], [0, 3])
  // A text far longer than any before moves the input buffer and grows the module memory.
  const long = 'the cat ran. '.repeat(200_000) + 'zorp'
  assert.deepEqual([...lexicon.checkText(long)], [long.length - 4, long.length])
  const other = new Lexicon(fixtureBytes()) // grows the memory again
  assert.deepEqual([...lexicon.checkText('cat teh')], [4, 7])
  assert.equal(lexicon.isKnown('Paris'), true)
  assert.equal(lexicon.isKnown('zorp'), false)
  // Short words are copied in code by code while they are ASCII; one that is not is encoded whole.
  assert.equal(lexicon.isKnown('Se\u00f1or'), true)
  assert.equal(lexicon.isKnown('Se\u00f1ores'), false)
  assert.equal(lexicon.isKnown('the\ud800'), false)
  assert.equal(lexicon.isKnown('the'), true)
  assert.deepEqual([...first], [0, 3], 'a result is a copy, not a view of module memory')
  other.free()
  lexicon.free()
})

test('suggest returns texts best first in the typed case pattern', () => {
  const lexicon = new Lexicon(fixtureBytes())
  assert.deepEqual(lexicon.suggest('teh', 5), ['the', 'tech', 'ten', 'tew', 'tey'])
  assert.deepEqual(lexicon.suggest('Teh', 2), ['The', 'Tech'])
  assert.deepEqual(lexicon.suggest('TEH', 1), ['THE'])
  assert.deepEqual(lexicon.suggest('wierd', 5), ['wired', 'weird'])
  assert.deepEqual(lexicon.suggest('SEEOR', 5), ['SE\u00d1OR'])
  assert.deepEqual(lexicon.suggest('teh', 0), [])
  assert.deepEqual(lexicon.suggest('abcdefghijklmnopqrstuvwxyz'.repeat(4), 5), [], 'beyond the automaton limit')
  assert.deepEqual(lexicon.suggest('abcdefghijklmnopqrstuvwxyz'.repeat(4000), 5), [], 'far beyond any key')
  lexicon.free()
})

test('word forms', () => {
  assert.deepEqual(generateForms('visit', 'verb'), ['visits', 'visiting', 'visited', 'visitting', 'visitted'])
  assert.deepEqual(generateFormsDetailed('box', 'noun'), ['plural', 'boxes'])
  assert.deepEqual(generateForms('caf\u00e9', 'noun'), [])
  assert.deepEqual(generateForms('stop', 'pronoun'), [])
})

test('a freed engine refuses every call, and freeing returns its memory', () => {
  const lexicon = new Lexicon(fixtureBytes())
  lexicon.free()
  for (const call of [
    () => lexicon.checkText('teh'),
    () => lexicon.isKnown('teh'),
    () => lexicon.classify('teh'),
    () => lexicon.customWordCount(),
    () => lexicon.setCustomWords([]),
    () => lexicon.suggest('teh', 5),
    () => lexicon.free(),
  ]) {
    assert.throws(call, /freed/)
  }

  // Engines over a large list, made and freed in turn, reuse the same memory instead of growing it.
  const large = new Uint8Array(4 << 20)
  large.set(fixtureBytes().subarray(0, 16))
  large.set(fixtureBytes().subarray(-20), large.length - 20)
  const cycle = () => {
    const engine = new Lexicon(large)
    engine.free()
  }
  cycle()
  const settled = exports.memory.buffer.byteLength
  for (let i = 0; i < 10; i++) cycle()
  assert.equal(exports.memory.buffer.byteLength, settled)
})

test('dispose frees the engine', () => {
  if (typeof Symbol.dispose !== 'symbol') return
  const lexicon = new Lexicon(fixtureBytes())
  lexicon[Symbol.dispose]()
  assert.throws(() => lexicon.isKnown('the'), /freed/)
})
