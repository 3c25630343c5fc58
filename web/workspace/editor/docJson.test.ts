import { describe, expect, it } from 'vitest'
import { docJsonConverter } from './docJson'
import { doc, p, quote, testEditor } from './testing'

describe('docJsonConverter', () => {
  it('answers the document\'s JSON, handing on unchanged blocks as the same objects and converting edited ones', () => {
    const editor = testEditor(doc(p('a', 'One'), p('b', 'Two'), quote('q', p(null, 'Three'))))
    const toJson = docJsonConverter()
    const before = toJson.of(editor.state.doc)
    expect(before).toEqual(editor.state.doc.toJSON())
    editor.dispatch(editor.state.tr.insertText('!', 8))
    const after = toJson.of(editor.state.doc)
    expect(after).toEqual(editor.state.doc.toJSON())
    expect(after.content.map((block, i) => block === before.content[i])).toEqual([true, false, true])
  })

  it('hands on the loaded blocks the writer did not touch as the objects they were loaded as', () => {
    const loaded = doc(p('a', 'One'), p('b', 'Two'), quote('q', p(null, 'Three')))
    const editor = testEditor(loaded)
    const toJson = docJsonConverter()
    toJson.adopt(editor.state.doc, loaded)
    editor.dispatch(editor.state.tr.insertText('!', 8))
    const reported = toJson.of(editor.state.doc)
    expect(reported).toEqual(editor.state.doc.toJSON())
    expect(reported.content.map((block, i) => block === loaded.content[i])).toEqual([true, false, true])
  })

  it('adopts nothing from JSON of another number of blocks', () => {
    const editor = testEditor(doc(p('a', 'One'), p('b', 'Two')))
    const toJson = docJsonConverter()
    toJson.adopt(editor.state.doc, doc(p('a', 'Other')))
    expect(toJson.of(editor.state.doc)).toEqual(editor.state.doc.toJSON())
  })
})
