import { describe, expect, it } from 'vitest'
import { TextSelection } from 'prosemirror-state'
import { touchedBlockIds } from './touchedBlocks'
import { blockIds, doc, p, quote, testEditor } from './testing'
import { manuscriptSchema } from '@library/model/schema'

// Positions: p("a", "One") spans 0..5, p("b", "Two") 5..10, p("c", "Three") 10..17.
const three = () => testEditor(doc(p('a', 'One'), p('b', 'Two'), p('c', 'Three')))

describe('touchedBlockIds', () => {
  it.each([
    ['typing inside a block', (s: ReturnType<typeof three>) => s.state.tr.insertText('x', 7), ['b']],
    ['a split reports the block split, by its old id', (s: ReturnType<typeof three>) => s.state.tr.split(7), ['b']],
    ['a join reports the merged block by its first id', (s: ReturnType<typeof three>) => s.state.tr.join(5), ['a']],
    ['deleting whole blocks touches none', (s: ReturnType<typeof three>) => s.state.tr.delete(5, 10), []],
    ['a deletion across blocks reports the block that remains', (s: ReturnType<typeof three>) => s.state.tr.delete(2, 13), ['a']],
    ['bold over two blocks', (s: ReturnType<typeof three>) =>
      s.state.tr.addMark(2, 8, manuscriptSchema.marks.strong.create()), ['a', 'b']],
  ])('%s', (_name, edit, expected) => {
    expect(touchedBlockIds(edit(three()))).toEqual(expected)
  })

  it('lists each id once, in the order the steps first touched it', () => {
    const editor = three()
    const tr = editor.state.tr.insertText('x', 12).insertText('y', 2).insertText('z', 13)
    expect(touchedBlockIds(tr)).toEqual(['c', 'a'])
  })

  it('maps earlier ranges through later steps, so a block deleted afterwards is not reported', () => {
    const editor = three()
    const tr = editor.state.tr.insertText('x', 7).delete(5, 11)
    expect(touchedBlockIds(tr)).toEqual([])
  })

  it('reports a join by the surviving block and ignores blocks without an id', () => {
    const editor = testEditor(doc(p(null, 'One'), p('b', 'Two')))
    expect(touchedBlockIds(editor.state.tr.join(5))).toEqual([])
    expect(touchedBlockIds(editor.state.tr.insertText('x', 7))).toEqual(['b'])
  })

  it('reports the top-level blockquote for an edit inside it', () => {
    const editor = testEditor(doc(p('a', 'One'), quote('q', p('inner', 'Two'))))
    expect(touchedBlockIds(editor.state.tr.insertText('x', 8))).toEqual(['q'])
  })

  it('Enter mid-paragraph reports the paragraph once and the plugin renews the second half', () => {
    const editor = three()
    editor.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 7)))
    const tr = editor.state.tr.split(7)
    expect(touchedBlockIds(tr)).toEqual(['b'])
    editor.dispatch(tr)
    const ids = blockIds(editor.state)
    expect(ids.slice(0, 2)).toEqual(['a', 'b'])
    expect(ids[2]).toMatch(/^[0-9a-f-]{36}$/)
    expect(ids[3]).toBe('c')
  })
})
