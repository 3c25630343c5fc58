import { describe, expect, it } from 'vitest'
import { Slice } from 'prosemirror-model'
import { undo } from 'prosemirror-history'
import { manuscriptSchema } from '@library/model/schema'
import { normalizePastedSlice } from './paste'
import { blockIds, doc, p, quote, testEditor } from './testing'

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/

describe('blockIdPlugin', () => {
  it('leaves a loaded document alone until its first change, then fills missing and repeated ids', () => {
    const editor = testEditor(doc(p('a', 'One'), p('dup', 'Two'), p(null, 'Three'), p('dup', 'Four'), quote(null, p('x'))))
    expect(blockIds(editor.state)).toEqual(['a', 'dup', null, 'dup', null])
    editor.dispatch(editor.state.tr.insertText('!', 4))
    const ids = blockIds(editor.state)
    expect(ids.slice(0, 2)).toEqual(['a', 'dup'])
    for (const id of ids.slice(2)) expect(id).toMatch(UUID)
    expect(new Set(ids).size).toBe(5)
    expect(editor.state.doc.lastChild!.firstChild!.attrs.block_id).toBe('x')
  })

  it('keeps the rule through typing, and still repairs an id set to a duplicate afterwards', () => {
    const editor = testEditor(doc(p('a', 'One'), p(null, 'Two')))
    editor.dispatch(editor.state.tr.insertText('x', 2))
    const [, second] = blockIds(editor.state)
    expect(second).toMatch(UUID)
    editor.dispatch(editor.state.tr.insertText('y', 8))
    expect(blockIds(editor.state)).toEqual(['a', second])
    editor.dispatch(editor.state.tr.setNodeAttribute(6, 'block_id', 'a'))
    const ids = blockIds(editor.state)
    expect(ids[0]).toBe('a')
    expect(ids[1]).toMatch(UUID)
    expect(ids[1]).not.toBe(second)
  })

  it('a copy pasted above its original keeps the id and the original is renewed', () => {
    const editor = testEditor(doc(p('a', 'One'), p('b', 'Two')))
    const copy = editor.state.doc.slice(5, 10)
    editor.dispatch(editor.state.tr.replace(0, 0, copy))
    const ids = blockIds(editor.state)
    expect(ids[0]).toBe('b')
    expect(ids[1]).toBe('a')
    expect(ids[2]).toMatch(UUID)
  })

  it('undo brings back the ids a deletion removed, in the same step as the text', () => {
    const editor = testEditor(doc(p('a', 'One'), p('b', 'Two'), p('c', 'Three')))
    editor.dispatch(editor.state.tr.delete(5, 10))
    expect(blockIds(editor.state)).toEqual(['a', 'c'])
    undo(editor.state, editor.dispatch)
    expect(blockIds(editor.state)).toEqual(['a', 'b', 'c'])
  })
})

describe('normalizePastedSlice', () => {
  const schema = manuscriptSchema
  const pasted = (...nodes: ReturnType<typeof schema.nodeFromJSON>[]) =>
    normalizePastedSlice(new Slice(schema.nodes.doc.create(null, nodes).content, 0, 0), schema).content.toJSON()

  it('turns rules and code blocks into paragraphs, line by line', () => {
    expect(pasted(
      schema.nodeFromJSON({ type: 'horizontal_rule' }),
      schema.nodeFromJSON({ type: 'code_block', content: [{ type: 'text', text: 'one\n\ntwo' }] }),
      schema.nodeFromJSON(quote('q', { type: 'horizontal_rule' })),
    )).toEqual([
      { type: 'paragraph', attrs: { block_id: null } },
      { type: 'paragraph', attrs: { block_id: null }, content: [{ type: 'text', text: 'one' }] },
      { type: 'paragraph', attrs: { block_id: null } },
      { type: 'paragraph', attrs: { block_id: null }, content: [{ type: 'text', text: 'two' }] },
      { type: 'blockquote', attrs: { block_id: 'q' }, content: [{ type: 'paragraph', attrs: { block_id: null } }] },
    ])
  })

  it.each([
    ['https://example.com/', true],
    ['mailto:me@example.com', true],
    ['javascript:alert(1)', false],
    ['data:text/html,hi', false],
  ])('a link to %s is kept: %s', (href, kept) => {
    const linked = schema.nodeFromJSON({
      type: 'paragraph', content: [{ type: 'text', text: 'go', marks: [{ type: 'link', attrs: { href } }, { type: 'em' }] }],
    })
    const [paragraph] = pasted(linked)
    expect(paragraph.content[0].marks.map((mark: { type: string }) => mark.type)).toEqual(kept ? ['link', 'em'] : ['em'])
  })
})
