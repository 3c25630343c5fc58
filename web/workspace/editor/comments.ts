// Comment marks over the text: applying, removing and finding them by comment id.
import type { Node } from 'prosemirror-model'
import type { EditorState, Transaction } from 'prosemirror-state'

/** Adds the comment mark over a non-empty selection; null for a caret. */
export function addCommentMark(state: EditorState, id: string): Transaction | null {
  const { from, to, empty } = state.selection
  if (empty) return null
  return state.tr.addMark(from, to, state.schema.marks.comment!.create({ id }))
}

/** Removes every mark of this comment from the whole document in one transaction; null when there is none. */
export function removeCommentMarks(state: EditorState, id: string): Transaction | null {
  const tr = state.tr
  state.doc.descendants((node, pos) => {
    for (const mark of node.marks) {
      if (mark.type.name === 'comment' && mark.attrs.id === id) tr.removeMark(pos, pos + node.nodeSize, mark)
    }
  })
  return tr.docChanged ? tr : null
}

/** From the start of the first text carrying the comment to the end of the last; null when none carries it. */
export function commentRange(doc: Node, id: string): { from: number, to: number } | null {
  let range: { from: number, to: number } | null = null
  doc.descendants((node, pos) => {
    if (!node.isText || !node.marks.some((mark) => mark.type.name === 'comment' && mark.attrs.id === id)) return
    range = { from: range?.from ?? pos, to: pos + node.nodeSize }
  })
  return range
}
