// What the selection covers, in the terms the page speaks: top-level block ids and plain text.
import type { EditorState } from 'prosemirror-state'
import { BLOCK_TYPES } from '@library/model/schema'

function blockIdOf(node: { type: { name: string }, attrs: Record<string, unknown> }): string | null {
  const id = node.attrs.block_id
  return BLOCK_TYPES.includes(node.type.name) && typeof id === 'string' && id !== '' ? id : null
}

/** Ids of the top-level blocks the selection overlaps, or of the block holding an empty selection. */
export function selectionBlockIds(state: EditorState): string[] {
  const { from, to, empty, $from } = state.selection
  if (empty) {
    if ($from.depth === 0) return []
    const id = blockIdOf($from.node(1))
    return id ? [id] : []
  }
  const ids: string[] = []
  state.doc.nodesBetween(from, to, (node) => {
    const id = blockIdOf(node)
    if (id && !ids.includes(id)) ids.push(id)
    return false
  })
  return ids
}

/** The `block_id` of the top-level block holding the selection's start. */
export function currentBlockId(state: EditorState): string | null {
  const { $from } = state.selection
  return $from.depth === 0 ? null : blockIdOf($from.node(1))
}

/** The selected text with block boundaries joined by one space; empty for a caret. */
export function selectionText(state: EditorState): string {
  const { from, to, empty } = state.selection
  return empty ? '' : state.doc.textBetween(from, to, ' ')
}
