import { describe, expect, it } from 'vitest'
import { undo } from 'prosemirror-history'
import { manuscriptSchema } from '@library/model/schema'
import { doc, p, testEditor, typeText } from './testing'

const textAfterTyping = (typed: string, existing = '') => {
  const editor = testEditor(doc(p('a', existing)), 1 + existing.length)
  typeText(editor, typed)
  return editor.state.doc.textContent
}

describe('autoCapitalizeRules', () => {
  it.each([
    // block start
    ['i', 'I'],
    ['hello', 'Hello'],
    ['"a', '"A'],
    ['\u201Cwell', '\u201CWell'],
    ['(so', '(So'],
    ['""a', '""a'],
    // standalone i
    ['so i think', 'So I think'],
    ["i'm", "I'm"],
    ['yes, i.', 'Yes, I.'],
    ['(i)', '(I)'],
    ['hi there', 'Hi there'],
    ['in it', 'In it'],
    // sentence start
    ['The end. the', 'The end. The'],
    ['Wait! what? no\u2026 yes', 'Wait! What? No\u2026 Yes'],
    ['He said "stop." then', 'He said "stop." Then'],
    ['See e.g. this', 'See e.g. This'],
    ['The end.the', 'The end.the'],
    ['\u00e9t\u00e9. \u00e9t\u00e9', '\u00c9t\u00e9. \u00c9t\u00e9'],
    ['3.5 apples', '3.5 apples'],
  ])('typing %j gives %j', (typed, expected) => {
    expect(textAfterTyping(typed)).toBe(expected)
  })

  it('leaves text after existing content alone unless a rule matches there', () => {
    expect(textAfterTyping(' word', 'Done.')).toBe('Done. Word')
    expect(textAfterTyping('word', 'Done ')).toBe('Done word')
  })

  it('does not fire after an inline atom at the block start', () => {
    const editor = testEditor(doc({
      type: 'paragraph', attrs: { block_id: 'a' }, content: [{ type: 'metaField', attrs: { field: 'author' } }],
    }), 2)
    typeText(editor, 'x')
    expect(editor.state.doc.firstChild!.child(1).text).toBe('x')
  })

  it('does not fire inside a code block', () => {
    const editor = testEditor(doc({ type: 'code_block' }, p('a')), 1)
    typeText(editor, 'so i think')
    expect(editor.state.doc.firstChild!.textContent).toBe('so i think')
  })

  it('keeps the marks of the letter it capitalises', () => {
    const editor = testEditor(doc(p('a', 'so ')), 4)
    editor.dispatch(editor.state.tr.setStoredMarks([manuscriptSchema.marks.em.create()]))
    typeText(editor, 'i ')
    const italic = editor.state.doc.firstChild!.child(1)
    expect(italic.text).toBe('I ')
    expect(italic.marks.map((mark) => mark.type.name)).toEqual(['em'])
  })

  it('undoes together with the typing', () => {
    const editor = testEditor(doc(p('a')), 1)
    typeText(editor, 'hello')
    undo(editor.state, editor.dispatch)
    expect(editor.state.doc.textContent).toBe('')
  })
})
