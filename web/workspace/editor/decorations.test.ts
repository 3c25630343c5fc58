// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest'
import { EditorState, TextSelection, type Plugin } from 'prosemirror-state'
import { EditorView, type Decoration, type DecorationSet } from 'prosemirror-view'
import { manuscriptSchema, type ManuscriptDoc } from '@library/model/schema'
import { PROOF_STATE_REFRESH, proofDecorationsPlugin, type BlockPassStatus, type ProofStatusMap } from './proofDecorations'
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
  const rootClass = (plugin: Plugin, state: EditorState) =>
    (plugin.props.attributes as (state: EditorState) => Record<string, string>).call(plugin, state).class ?? null

  // Drafts are drawn by the stylesheet under the marked root, so only the other statuses are decorated.
  it.each([
    ['statuses and the current block', { a: 'passed' }, true, 'proof-marks', [['a', 'proof-passed'], ['b', 'proof-current']]],
    ['no map: only the current block', undefined, true, null, [['b', 'proof-current']]],
    ['no current block when hidden', { b: 'touched' }, false, 'proof-marks', [['b', 'proof-touched']]],
  ])('%s', (_name, statuses, showCurrent, root, expected) => {
    const plugin = proofDecorationsPlugin(() => statuses as ProofStatusMap | undefined, () => showCurrent)
    const state = stateWith(plugin, chapter, 7)
    expect(classesOf(plugin.props.decorations!.call(plugin, state) as DecorationSet, state)).toEqual(expected)
    expect(rootClass(plugin, state)).toBe(root)
  })

  it('marks the root once the page passes statuses and unmarks it when the pass ends, on the refresh meta', () => {
    let statuses: ProofStatusMap | undefined
    const plugin = proofDecorationsPlugin(() => statuses, () => false)
    let state = stateWith(plugin, chapter, 2)
    statuses = { a: 'passed' }
    state = state.apply(state.tr.setMeta(PROOF_STATE_REFRESH, true))
    expect([rootClass(plugin, state), classesOf(plugin.props.decorations!.call(plugin, state) as DecorationSet, state)])
      .toEqual(['proof-marks', [['a', 'proof-passed']]])
    statuses = undefined
    state = state.apply(state.tr.setMeta(PROOF_STATE_REFRESH, true))
    expect([rootClass(plugin, state), classesOf(plugin.props.decorations!.call(plugin, state) as DecorationSet, state)])
      .toEqual([null, []])
  })

  it('redraws on the refresh meta or a move to another block, not on a move within one', () => {
    let statuses: ProofStatusMap = { a: 'touched' }
    const plugin = proofDecorationsPlugin(() => statuses, () => false)
    let state = stateWith(plugin, chapter, 2)
    const decorations = () => classesOf(plugin.props.decorations!.call(plugin, state) as DecorationSet, state)
    statuses = { a: 'passed' }
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, 3)))
    expect(decorations()).toEqual([['a', 'proof-touched']])
    state = state.apply(state.tr.setMeta(PROOF_STATE_REFRESH, true))
    expect(decorations()).toEqual([['a', 'proof-passed']])
    statuses = { a: 'draft' }
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, 7)))
    expect(decorations()).toEqual([])
  })

  it('an edit redraws the blocks it touched and reads no other block\'s status', () => {
    const statuses = new Map<string, BlockPassStatus>([['a', 'passed'], ['b', 'touched'], ['c', 'draft']])
    const plugin = proofDecorationsPlugin(() => statuses, () => true)
    let state = stateWith(plugin, doc(p('a', 'One'), p('b', 'Two'), p('c', 'Three')), 7)
    const drawn = () => plugin.props.decorations!.call(plugin, state) as DecorationSet
    const read = vi.spyOn(statuses, 'get')
    state = state.apply(state.tr.split(8))
    expect(classesOf(drawn(), state)).toEqual([
      ['a', 'proof-passed'], ['b', 'proof-touched proof-current'], ['b', 'proof-touched'],
    ])
    expect(read.mock.calls.map(([id]) => id)).toEqual(['b', 'b'])
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, 2)))
    expect(classesOf(drawn(), state)).toEqual([
      ['a', 'proof-passed proof-current'], ['b', 'proof-touched'], ['b', 'proof-touched'],
    ])
  })

  it('a refresh redraws only the blocks whose status changed', () => {
    let statuses: ProofStatusMap = { a: 'passed', b: 'draft', c: 'touched' }
    const plugin = proofDecorationsPlugin(() => statuses, () => false)
    let state = stateWith(plugin, doc(p('a', 'One'), p('b', 'Two'), p('c', 'Three')), 2)
    const drawn = () => (plugin.props.decorations!.call(plugin, state) as DecorationSet).find()
    const [a, c] = drawn()
    statuses = { a: 'passed', b: 'passed', c: 'touched' }
    state = state.apply(state.tr.setMeta(PROOF_STATE_REFRESH, true))
    expect(classesOf(plugin.props.decorations!.call(plugin, state) as DecorationSet, state).map(([, cls]) => cls))
      .toEqual(['proof-passed', 'proof-passed', 'proof-touched'])
    const [aAfter, , cAfter] = drawn()
    expect([aAfter!.spec === a!.spec, cAfter!.spec === c!.spec]).toEqual([true, true])
  })
})

/** Flags every word listed, wherever it occurs; keeps the texts it was asked about, one call's blocks joined by a line break. */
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
    expect(engine.checked).toEqual(['Teh \ufffc wrold\nab'])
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
    expect(engine.checked).toEqual(['Teh wrold', 'Teh wrold\nFine'])
  })

  it('a refresh replaces the marks of every block it checks again, each mark once; finding them all again, it keeps the set', () => {
    const unknown = ['Teh', 'wrold']
    const engine = fakeEngine(unknown)
    let state = stateWith(spellcheckPlugin(() => engine), doc(p('a', 'Teh cat'), p('b', 'A wrold'), p('c', 'Teh wrold')), 1)
    expect(marked(state)).toEqual(['Teh', 'wrold', 'Teh', 'wrold'])
    const before = spellcheckKey.getState(state)!.set
    state = state.apply(state.tr.setMeta(SPELLCHECK_REFRESH, true))
    expect(spellcheckKey.getState(state)!.set).toBe(before)
    unknown.splice(0, 1) // "Teh" became one of the story's words
    state = state.apply(state.tr.setMeta(SPELLCHECK_REFRESH, true))
    expect(marked(state)).toEqual(['wrold', 'wrold'])
  })

  it('an edit keeps the marks of the other blocks, carried to where their words moved', () => {
    const engine = fakeEngine(['Teh', 'wrold'])
    let state = stateWith(spellcheckPlugin(() => engine), doc(p('a', 'Fine'), p('b', 'Teh boat'), p('c', 'A wrold')), 2)
    const [teh, wrold] = spellcheckKey.getState(state)!.set.find() as [Decoration, Decoration]
    engine.checked.length = 0
    state = state.apply(state.tr.insertText('so ', 1))
    expect(engine.checked).toEqual(['so Fine'])
    const [tehAfter, wroldAfter] = spellcheckKey.getState(state)!.set.find() as [Decoration, Decoration]
    expect([state.doc.textBetween(tehAfter.from, tehAfter.to), state.doc.textBetween(wroldAfter.from, wroldAfter.to)])
      .toEqual(['Teh', 'wrold'])
    expect([tehAfter.spec, wroldAfter.spec]).toEqual([teh.spec, wrold.spec])
    expect(tehAfter.from - teh.from).toBe(3)
  })

  it('a refresh of a long chapter checks the first slice at once and the rest in idle time, an edit between slices included', async () => {
    // Each block checked moves the clock on by a tenth of a millisecond: some eighty blocks fill a slice.
    let clock = 0
    const now = vi.spyOn(performance, 'now').mockImplementation(() => clock)
    const flagging = fakeEngine(['wrold'])
    const blocksChecked = () => flagging.checked.flatMap((text) => text.split('\n')).length
    const engine: SpellEngine = {
      checkText(text) {
        clock += 0.1 * text.split('\n').length
        return flagging.checkText(text)
      },
    }
    const blocks = Array.from({ length: 1000 }, (_, i) => p(`b${i}`, `Line ${i} of the wrold`))
    let loaded: SpellEngine | null = null
    const view = new EditorView(document.body.appendChild(document.createElement('div')), {
      state: EditorState.create({ doc: manuscriptSchema.nodeFromJSON(doc(...blocks)), plugins: [spellcheckPlugin(() => loaded)] }),
    })
    try {
      loaded = engine
      view.dispatch(view.state.tr.setMeta(SPELLCHECK_REFRESH, true))
      const firstSlice = blocksChecked()
      expect(firstSlice).toBeGreaterThan(0)
      expect(firstSlice).toBeLessThan(blocks.length)
      view.dispatch(view.state.tr.insertText('A ', 1))
      await vi.waitFor(() => expect(blocksChecked()).toBeGreaterThanOrEqual(blocks.length + 1), { timeout: 10000 })
      const marks = spellcheckKey.getState(view.state)!.set.find()
      expect(marks).toHaveLength(blocks.length)
      expect(marks.every((mark) => view.state.doc.textBetween(mark.from, mark.to) === 'wrold')).toBe(true)
    } finally {
      now.mockRestore()
      view.destroy()
    }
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
