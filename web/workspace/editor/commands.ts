// The editor's formatting commands and the toolbar's notion of "active".
import type { Attrs, MarkType, NodeType } from 'prosemirror-model'
import type { Command, EditorState } from 'prosemirror-state'

/** Whether `attrs` hold every given attribute (`block_id` is never compared). */
function hasAttrs(nodeAttrs: Attrs, attrs: Attrs): boolean {
  return Object.entries(attrs).every(([name, value]) => name === 'block_id' || nodeAttrs[name] === value)
}

/**
 * Gives every textblock in the selection that is not yet of this type and these attributes the new type with only
 * those attributes, keeping its content and marks. Its `block_id` is not carried over, so the block gets a new identity.
 * Not applicable when no textblock needs a change.
 */
export function setTextblockType(type: NodeType, attrs: Attrs = {}): Command {
  return (state, dispatch) => {
    const targets: number[] = []
    for (const { $from, $to } of state.selection.ranges) {
      state.doc.nodesBetween($from.pos, $to.pos, (node, pos) => {
        if (!node.isTextblock) return true
        if (!(node.type === type && hasAttrs(node.attrs, attrs))) targets.push(pos)
        return false
      })
    }
    if (targets.length === 0) return false
    if (dispatch) {
      const tr = state.tr
      for (const pos of targets) {
        const at = tr.mapping.map(pos) + 1
        tr.setBlockType(at, at, type, attrs)
      }
      dispatch(tr.scrollIntoView())
    }
    return true
  }
}

/** With a caret: the stored marks, else the marks at the caret. Otherwise: the mark anywhere in the selection. */
export function isMarkActive(state: EditorState, type: MarkType): boolean {
  const { empty, $from, from, to } = state.selection
  if (empty) return !!type.isInSet(state.storedMarks ?? $from.marks())
  return state.doc.rangeHasMark(from, to, type)
}

/** The selection ends within the parent block of its start, which has this type and these attributes. */
export function isBlockActive(state: EditorState, type: NodeType, attrs: Attrs = {}): boolean {
  const { $from, to } = state.selection
  return to <= $from.end() && $from.parent.type === type && hasAttrs($from.parent.attrs, attrs)
}

/** The selection starts inside a blockquote. */
export function isInBlockquote(state: EditorState): boolean {
  const { $from } = state.selection
  for (let depth = $from.depth; depth > 0; depth--) {
    if ($from.node(depth).type.name === 'blockquote') return true
  }
  return false
}
