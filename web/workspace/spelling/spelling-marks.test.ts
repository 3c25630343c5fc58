// The editor's spelling marks with the real engine and word list: every block is marked exactly as the engine
// answers for that block's text alone, whichever blocks were checked with it, and after edits of every kind.
import { beforeAll, describe, expect, it } from 'vitest'
import { EditorState, TextSelection, type Transaction } from 'prosemirror-state'
import type { Node } from 'prosemirror-model'
import { manuscriptSchema, type NodeJSON } from '@library/model/schema'
import { spellcheckKey, spellcheckPlugin } from '@workspace/editor/spellcheck'
import { doc, p } from '@workspace/editor/testing'
import type { EditorSpellEngine } from './engine'
import { loadRealEngine } from './testing'

let engine: EditorSpellEngine
beforeAll(async () => {
  engine = await loadRealEngine()
})

// Texts whose words meet the block's ends in every way a tokenizer could carry across into the next block.
const TEXTS = [
  'Teh cat sat on teh mat',
  'wrold',
  'teh-',
  'wrold 4pm',
  '3rd of teh month',
  'recieve 7',
  '9 recieve',
  '\'teh\'',
  'teh\u2019',
  'x',
  '-wrold',
  'Teh fianc\u00e9e and teh caf\u00e9 na\u00efvety',
  '\u{1D400}teh \u{1F600} wrold',
  '\ud800teh wrold\udc00',
  'A quite ordinary sentence with no fault.',
  'Die Stra\u00dfe, teh \u0130stanbul wrold',
]

const paragraphs = (texts: string[]) => texts.map((text, i) => p(`b${i}`, text))

/** Marks as [block id, offset from the block's content start, end, word], in document order. */
type Mark = [string, number, number, string]

function marksIn(state: EditorState): Mark[] {
  return spellcheckKey.getState(state)!.set.find().map((mark) => {
    const $from = state.doc.resolve(mark.from)
    const block = $from.node(1)
    const start = $from.start(1)
    return [block.attrs.block_id, mark.from - start, mark.to - start, (mark.spec as { word: string }).word]
  })
}

/** What the engine answers for each top-level block's text on its own (inline atoms read as U+FFFC). */
function engineAnswers(root: Node): Mark[] {
  const marks: Mark[] = []
  root.forEach((block) => {
    const text = block.textBetween(0, block.content.size, null, '\ufffc')
    const ranges = text === '' ? [] : engine.checkText(text)
    for (let i = 0; i + 1 < ranges.length; i += 2) {
      marks.push([block.attrs.block_id, ranges[i]!, ranges[i + 1]!, text.slice(ranges[i], ranges[i + 1])])
    }
  })
  return marks
}

/** Applies `tr`, then the idle-time slices the plugin asks for, then a caret move that ends any typing. */
function settle(state: EditorState, tr: Transaction): EditorState {
  state = state.apply(tr)
  while (spellcheckKey.getState(state)!.sweepFrom !== null) state = state.apply(state.tr.setMeta(spellcheckKey, 'sweep'))
  return state.apply(state.tr.setSelection(TextSelection.atStart(state.doc)))
}

function opened(content: NodeJSON[]): EditorState {
  const state = EditorState.create({ doc: manuscriptSchema.nodeFromJSON(doc(...content)), plugins: [spellcheckPlugin(() => engine)] })
  return settle(state, state.tr)
}

describe('spelling marks with the real engine', () => {
  it.each([
    ['in order', TEXTS],
    ['reversed', [...TEXTS].reverse()],
    ['each text doubled, so every block meets one like itself', TEXTS.flatMap((text) => [text, text])],
    ['a long chapter, checked in several slices', Array.from({ length: 300 }, (_, i) => TEXTS[(i * 7) % TEXTS.length]!)],
  ])('a chapter %s is marked as the engine answers for each block alone', (_name, texts) => {
    const state = opened(paragraphs(texts))
    expect(marksIn(state)).toEqual(engineAnswers(state.doc))
    expect(marksIn(state).length).toBeGreaterThan(0)
  })

  it('maps offsets past inline atoms and astral characters', () => {
    const state = opened([
      { type: 'paragraph', attrs: { block_id: 'atom' }, content: [
        { type: 'text', text: 'Teh \u{1F600}' }, { type: 'metaField', attrs: { field: 'author' } }, { type: 'text', text: ' wrold teh' },
      ] },
      p('after', 'teh end'),
    ])
    expect(marksIn(state)).toEqual([
      ['atom', 0, 3, 'Teh'], ['atom', 8, 13, 'wrold'], ['atom', 14, 17, 'teh'],
      ['after', 0, 3, 'teh'],
    ])
  })

  const many = (count: number) => Array.from({ length: count }, (_, i) => manuscriptSchema.nodeFromJSON(p(`new${i}`, TEXTS[i % TEXTS.length])))
  it.each<[string, (state: EditorState) => Transaction]>([
    ['typing at the end of a block', (state) => state.tr.insertText(' teh wrold', state.doc.child(0).nodeSize - 1)],
    ['typing a joiner between two words', (state) => state.tr.insertText('-', 4, 5)],
    ['splitting a block inside a word', (state) => state.tr.split(3)],
    ['joining two blocks', (state) => state.tr.delete(state.doc.child(0).nodeSize - 1, state.doc.child(0).nodeSize + 1)],
    ['deleting a whole block', (state) => state.tr.delete(0, state.doc.child(0).nodeSize)],
    ['pasting more blocks than are checked at once', (state) => state.tr.insert(state.doc.child(0).nodeSize, many(150))],
    ['replacing the chapter', (state) => state.tr.replaceWith(0, state.doc.content.size, many(120))],
  ])('after %s, every block is marked as the engine answers for it alone', (_name, edit) => {
    const before = opened(paragraphs(TEXTS))
    const after = settle(before, edit(before))
    expect(marksIn(after)).toEqual(engineAnswers(after.doc))
  })
})
