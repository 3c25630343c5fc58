import { describe, expect, it } from 'vitest'
import { docJsonConverter } from './docJson'
import { doc, p, quote, testEditor } from './testing'

describe('docJsonConverter', () => {
  it('answers the document\'s JSON, handing on unchanged blocks as the same objects and converting edited ones', () => {
    const editor = testEditor(doc(p('a', 'One'), p('b', 'Two'), quote('q', p(null, 'Three'))))
    const toJson = docJsonConverter()
    const before = toJson(editor.state.doc)
    expect(before).toEqual(editor.state.doc.toJSON())
    editor.dispatch(editor.state.tr.insertText('!', 8))
    const after = toJson(editor.state.doc)
    expect(after).toEqual(editor.state.doc.toJSON())
    expect(after.content.map((block, i) => block === before.content[i])).toEqual([true, false, true])
  })
})
