// Benchmark of the editor's spelling work with the real engine and word list, on a 5,000-word chapter (50 paragraphs
// of 100 words, about one word in a hundred misspelt): checking the whole chapter with an empty cache (a chapter
// opening), one keystroke (its paragraph checked again, every other one from the cache, the marks rebuilt), the first
// caret move after typing, the engine's own pass over the chapter's text, and making an engine (each editor makes one).
// Needs the built engine (scripts/build-web). Run: cd web && npx vitest bench --run workspace/spelling/bench
import { beforeAll, bench, describe } from 'vitest'
import { EditorState, TextSelection, type Transaction } from 'prosemirror-state'
import { manuscriptSchema } from '@library/model/schema'
import { spellcheckKey, spellcheckPlugin } from '@workspace/editor/spellcheck'
import { doc, p } from '@workspace/editor/testing'
import type { EditorSpellEngine } from '../engine'
import { loadRealEngine } from '../testing'

const PARAGRAPHS = 50
const WORDS = 100

const vocabulary = (
  'the harbour lay quiet under a grey morning and she walked along the stones with her coat pulled close while gulls '
  + 'argued over the nets someone had left to dry beside the old customs house where lanterns still burned from the '
  + 'night before nobody spoke of the ship that had not come back though everyone watched the water'
).split(' ')
const misspelt = ['teh', 'wrold', 'harbuor', 'recieve', 'lanturn']

function paragraph(seed: number): string {
  const words = Array.from({ length: WORDS }, (_, i) =>
    (i * 7 + seed) % 97 === 0 ? misspelt[(seed + i) % misspelt.length] : vocabulary[(seed * 13 + i * 5) % vocabulary.length])
  return `${words.join(' ')}.`
}

const chapter = manuscriptSchema.nodeFromJSON(doc(...Array.from({ length: PARAGRAPHS }, (_, i) => p(`block-${i}`, paragraph(i)))))
const chapterText = Array.from({ length: PARAGRAPHS }, (_, i) => paragraph(i))

let engine: EditorSpellEngine
/** The chapter with its marks computed, the caret at the end of paragraph 25. */
let checked: EditorState

beforeAll(async () => {
  engine = await loadRealEngine()
  const state = EditorState.create({ doc: chapter, plugins: [spellcheckPlugin(() => engine)] })
  let caret = 0
  state.doc.forEach((node, offset, index) => { if (index === 25) caret = offset + node.nodeSize - 1 })
  checked = state.apply(state.tr.setSelection(TextSelection.create(state.doc, caret)))
  const marks = spellcheckKey.getState(checked)!.set.find().length
  console.log(`chapter: ${PARAGRAPHS * WORDS} words, ${marks} marks`)
})

describe('spelling of a 5,000-word chapter', () => {
  bench('whole chapter, empty cache (opening a chapter)', () => {
    EditorState.create({ doc: chapter, plugins: [spellcheckPlugin(() => engine)] })
  })

  // Two letters in turn, so the typed paragraph never matches what its cache entry holds.
  let letter = 0
  let typed: EditorState = checked
  bench('one keystroke', () => {
    letter ^= 1
    typed = checked.apply(checked.tr.insertText(letter ? 'a' : 'b'))
  })

  bench('first caret move after typing', () => {
    const tr: Transaction = typed.tr.setSelection(TextSelection.create(typed.doc, 1))
    typed.apply(tr)
  })

  bench('engine alone: checkText of every paragraph', () => {
    for (const text of chapterText) engine.checkText(text)
  })

  bench('a new engine over the word list (once per editor)', async () => {
    (await loadRealEngine()).free()
  })
})
