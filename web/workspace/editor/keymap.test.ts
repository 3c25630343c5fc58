import { describe, expect, it } from 'vitest'
import { manuscriptSchema } from '@library/model/schema'
import { isBlockActive, isInBlockquote, isMarkActive, setTextblockType } from './commands'
import { blockIds, doc, h, p, press, quote, testEditor } from './testing'

const { nodes, marks } = manuscriptSchema
const topTypes = (editor: ReturnType<typeof testEditor>) => {
  const out: string[] = []
  editor.state.doc.forEach((node) => out.push(node.type.name + (node.attrs.level ? node.attrs.level : '')))
  return out
}

describe('heading shortcuts', () => {
  // p("a") 0..5, h1("b") 5..10, h2("c") 10..15
  const chapter = () => doc(p('a', 'One'), h('b', 1, 'Two'), h('c', 2, 'Six'))

  it.each([
    ['Shift-Mod-1 on a paragraph', 'Shift-Mod-1', 2, true, ['heading1', 'heading1', 'heading2'], 0],
    ['Shift-Mod-1 on a level 1 heading changes nothing', 'Shift-Mod-1', 7, false, ['paragraph', 'heading1', 'heading2'], null],
    ['Shift-Mod-2 on a level 1 heading', 'Shift-Mod-2', 7, true, ['paragraph', 'heading2', 'heading2'], 1],
    ['Shift-Mod-0 on a paragraph changes nothing', 'Shift-Mod-0', 2, false, ['paragraph', 'heading1', 'heading2'], null],
    ['Shift-Mod-0 on a heading', 'Shift-Mod-0', 12, true, ['paragraph', 'heading1', 'paragraph'], 2],
  ])('%s', (_name, key, caret, handled, types, renewed) => {
    const editor = testEditor(chapter(), caret)
    expect(press(editor, key)).toBe(handled)
    expect(topTypes(editor)).toEqual(types)
    const ids = blockIds(editor.state)
    ;['a', 'b', 'c'].forEach((id, index) => {
      if (index === renewed) expect(ids[index]).not.toBe(id)
      else expect(ids[index]).toBe(id)
    })
  })

  it('over a selection changes only the blocks that need it', () => {
    const editor = testEditor(chapter(), [2, 12])
    expect(press(editor, 'Shift-Mod-1')).toBe(true)
    expect(topTypes(editor)).toEqual(['heading1', 'heading1', 'heading1'])
    const ids = blockIds(editor.state)
    expect(ids[1]).toBe('b')
    expect(ids[0]).not.toBe('a')
    expect(ids[2]).not.toBe('c')
  })

  it('the "Heading 1" button is active on a level 1 heading and turns it into a paragraph with a new id', () => {
    const editor = testEditor(chapter(), 7)
    expect(isBlockActive(editor.state, nodes.heading, { level: 1 })).toBe(true)
    expect(isBlockActive(editor.state, nodes.heading, { level: 2 })).toBe(false)
    setTextblockType(nodes.paragraph)(editor.state, editor.dispatch)
    expect(topTypes(editor)[1]).toBe('paragraph')
    expect(blockIds(editor.state)[1]).not.toBe('b')
  })
})

describe('reporting keys', () => {
  it.each([
    ['Mod-Enter', 2, true, [['splitChapter']]],
    ['Shift-Mod-p', 2, true, [['markProofread', ['a'], true]]],
    ['Shift-Mod-]', 2, true, [['proofNavigate', 1]]],
    ['Shift-Mod-[', 2, true, [['proofNavigate', -1]]],
  ])('%s reports to the page', (key, caret, handled, reports) => {
    const editor = testEditor(doc(p('a', 'One'), p('b', 'Two')), caret)
    expect(press(editor, key)).toBe(handled)
    expect(editor.reports).toEqual(reports)
  })

  it('Shift-Mod-p reports every block of the selection, and is not handled without identified blocks', () => {
    const editor = testEditor(doc(p('a', 'One'), p('b', 'Two'), p('c', 'Three')), [2, 12])
    press(editor, 'Shift-Mod-p')
    expect(editor.reports).toEqual([['markProofread', ['a', 'b', 'c'], true]])
    const unidentified = testEditor(doc(p(null, 'One')), 2)
    expect(press(unidentified, 'Shift-Mod-p')).toBe(false)
    expect(unidentified.reports).toEqual([])
  })
})

describe('toolbar state', () => {
  it('a mark is active at a caret by the stored marks, else by the marks there; over a range when found anywhere', () => {
    const bold = { type: 'text', text: 'Bold', marks: [{ type: 'strong' }] }
    const content = doc({ type: 'paragraph', attrs: { block_id: 'a' }, content: [bold, { type: 'text', text: ' plain' }] })
    const editor = testEditor(content, 3)
    expect(isMarkActive(editor.state, marks.strong)).toBe(true)
    editor.dispatch(editor.state.tr.setStoredMarks([]))
    expect(isMarkActive(editor.state, marks.strong)).toBe(false)
    expect(isMarkActive(testEditor(content, [4, 9]).state, marks.strong)).toBe(true)
    expect(isMarkActive(testEditor(content, [6, 9]).state, marks.strong)).toBe(false)
  })

  it('a block is active only when the selection stays in one block of that kind', () => {
    const editor = testEditor(doc(h('a', 1, 'One'), h('b', 1, 'Two')), [2, 7])
    expect(isBlockActive(editor.state, nodes.heading, { level: 1 })).toBe(false)
  })

  it('"Block quote" is active when the selection starts inside a quote', () => {
    const content = doc(p('a', 'One'), quote('q', p(null, 'Two')))
    expect(isInBlockquote(testEditor(content, 7).state)).toBe(true)
    expect(isInBlockquote(testEditor(content, 2).state)).toBe(false)
  })
})
