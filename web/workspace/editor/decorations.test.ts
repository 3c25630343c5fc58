import { describe, expect, it } from 'vitest'
import { EditorState, TextSelection, type Plugin } from 'prosemirror-state'
import type { DecorationSet } from 'prosemirror-view'
import { manuscriptSchema, type ManuscriptDoc } from '@library/model/schema'
import { PROOF_STATE_REFRESH, proofDecorationsPlugin, type ProofStatusMap } from './proofDecorations'
import { SPELLCHECK_REFRESH, spellcheckPlugin, spellcheckKey, type SpellEngine } from './spellcheck'
import { metaFieldText } from './metaField'
import { doc, p, quote } from './testing'

function stateWith(plugin: Plugin, content: ManuscriptDoc, caret: number) {
  const state = EditorState.create({ doc: manuscriptSchema.nodeFromJSON(content), plugins: [plugin] })
  return state.apply(state.tr.setSelection(TextSelection.create(state.doc, caret)))
}

function classesOf(set: DecorationSet | null | undefined, state: EditorState) {
  return (set?.find() ?? []).map((deco) => {
    const id = state.doc.nodeAt(deco.from)?.attrs.block_id
    return [id, (deco as unknown as { type: { attrs: { class: string } } }).type.attrs.class]
  })
}

describe('proofDecorationsPlugin', () => {
  // p("a") 0..5, p("b") 5..10, p(null) 10..15
  const chapter = doc(p('a', 'One'), p('b', 'Two'), p(null, 'New'))

  it.each([
    ['statuses and the current block', { a: 'passed' }, true, [['a', 'proof-passed'], ['b', 'proof-draft proof-current']]],
    ['no map: only the current block', undefined, true, [['b', 'proof-current']]],
    ['no current block when hidden', { b: 'touched' }, false, [['a', 'proof-draft'], ['b', 'proof-touched']]],
  ])('%s', (_name, statuses, showCurrent, expected) => {
    const plugin = proofDecorationsPlugin(() => statuses as ProofStatusMap | undefined, () => showCurrent)
    const state = stateWith(plugin, chapter, 7)
    expect(classesOf(plugin.props.decorations!.call(plugin, state) as DecorationSet, state)).toEqual(expected)
  })

  it('redraws on the refresh meta or a move to another block, not on a move within one', () => {
    let statuses: ProofStatusMap = { a: 'draft' }
    const plugin = proofDecorationsPlugin(() => statuses, () => false)
    let state = stateWith(plugin, chapter, 2)
    const decorations = () => classesOf(plugin.props.decorations!.call(plugin, state) as DecorationSet, state)
    statuses = { a: 'passed' }
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, 3)))
    expect(decorations()[0]).toEqual(['a', 'proof-draft'])
    state = state.apply(state.tr.setMeta(PROOF_STATE_REFRESH, true))
    expect(decorations()[0]).toEqual(['a', 'proof-passed'])
    statuses = { a: 'touched' }
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, 7)))
    expect(decorations()[0]).toEqual(['a', 'proof-touched'])
  })
})

/** Flags every word listed, wherever it occurs; counts the texts it was asked about. */
function fakeEngine(unknown: string[]): SpellEngine & { checked: string[] } {
  const checked: string[] = []
  return {
    checked,
    checkText(text) {
      checked.push(text)
      const spans: number[] = []
      for (const match of text.matchAll(/[\p{L}']+/gu)) {
        if (unknown.includes(match[0])) spans.push(match.index!, match.index! + match[0].length)
      }
      return spans
    },
  }
}

function marked(state: EditorState): string[] {
  return (spellcheckKey.getState(state)!.set.find()).map((deco) => (deco.spec as { word: string }).word)
}

describe('spellcheckPlugin', () => {
  it('draws nothing without an engine', () => {
    const state = stateWith(spellcheckPlugin(() => null), doc(p('a', 'Teh cat')), 1)
    expect(marked(state)).toEqual([])
  })

  it('marks unknown words per block, mapping offsets around inline atoms and across a blockquote', () => {
    const engine = fakeEngine(['Teh', 'wrold', 'ab'])
    const content = doc(
      { type: 'paragraph', attrs: { block_id: 'a' }, content: [
        { type: 'text', text: 'Teh ' }, { type: 'metaField', attrs: { field: 'author' } }, { type: 'text', text: ' wrold' },
      ] },
      quote('q', p(null, 'a'), p(null, 'b')),
    )
    const state = stateWith(spellcheckPlugin(() => engine), content, 1)
    expect(marked(state)).toEqual(['Teh', 'wrold', 'ab'])
    const [, wrold] = spellcheckKey.getState(state)!.set.find()
    expect(state.doc.textBetween(wrold!.from, wrold!.to)).toBe('wrold')
    expect(engine.checked).toEqual(['Teh \ufffc wrold', 'ab'])
  })

  it('spares the words being typed until the caret moves, and re-checks only the changed block', () => {
    const engine = fakeEngine(['Teh', 'wrold'])
    let state = stateWith(spellcheckPlugin(() => engine), doc(p('a', 'Teh'), p('b', 'Fine')), 4)
    engine.checked.length = 0
    state = state.apply(state.tr.insertText(' wrold'))
    expect(marked(state)).toEqual([])
    expect(engine.checked).toEqual(['Teh wrold'])
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, 1)))
    expect(marked(state)).toEqual(['Teh', 'wrold'])
    expect(engine.checked).toEqual(['Teh wrold'])
    state = state.apply(state.tr.setMeta(SPELLCHECK_REFRESH, true))
    expect(engine.checked).toEqual(['Teh wrold', 'Teh wrold', 'Fine'])
  })
})

describe('metaFieldText', () => {
  it.each([
    [(field: string) => (field === 'author' ? 'Ada Quill' : null), 'author', 'Ada Quill'],
    [() => '', 'author', '\u27e8author\u27e9'],
    [() => undefined, 'word_count', '\u27e8word_count\u27e9'],
    [undefined, 'title', '\u27e8title\u27e9'],
  ])('%#: %s gives %j', (resolver, field, expected) => {
    expect(metaFieldText(resolver, field, null)).toBe(expected)
  })
})
