// The yardstick of the typing rows: ProseMirror and nothing else (the basic schema, history, the base keymap) in a
// 700 px serif column, holding the same paragraphs as the chapter it is compared with.
import { baseKeymap } from 'prosemirror-commands'
import { history, redo, undo } from 'prosemirror-history'
import { keymap } from 'prosemirror-keymap'
import { schema } from 'prosemirror-schema-basic'
import { EditorState, TextSelection } from 'prosemirror-state'
import { EditorView } from 'prosemirror-view'

let view: EditorView | null = null

Object.assign(window, {
  plain: {
    /** Shows the paragraphs and puts the caret at the end of the one at `caretIn`. */
    mount(paragraphs: string[], caretIn: number) {
      view?.destroy()
      const doc = schema.node('doc', null, paragraphs.map((text) => schema.node('paragraph', null, schema.text(text))))
      const plugins = [history(), keymap({ 'Mod-z': undo, 'Mod-y': redo, 'Shift-Mod-z': redo }), keymap(baseKeymap)]
      view = new EditorView(document.querySelector('#editor')!, { state: EditorState.create({ doc, plugins }) })
      let end = 0
      doc.forEach((node, offset, index) => { if (index === caretIn) end = offset + node.nodeSize - 1 })
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)).scrollIntoView())
      view.focus()
    },
  },
})
