// Splitting a chapter in two at the caret: the editor hands back both halves and the host replaces the editor.
import type { Node } from 'prosemirror-model'
import type { EditorState } from 'prosemirror-state'
import { Transform } from 'prosemirror-transform'
import { restampBlockIds, type ManuscriptDoc, type NodeJSON } from '@library/model/schema'

export interface SplitDocs {
  before: ManuscriptDoc
  after: ManuscriptDoc
}

function docOf(blocks: NodeJSON[]): ManuscriptDoc {
  return { type: 'doc', content: blocks.length > 0 ? blocks : [{ type: 'paragraph' }] }
}

/**
 * The document to cut and the index of its first top-level block that goes to the second half. A caret at the end of
 * a textblock (or in an empty one) keeps that block above; at its start the block goes below; mid-text the textblock
 * is split there. A split inside a blockquote stays inside it, so the whole quote goes below.
 */
function splitPoint(doc: Node, pos: number): { doc: Node, index: number } {
  const $pos = doc.resolve(pos)
  if ($pos.depth === 0) return { doc, index: $pos.index(0) }
  const top = $pos.index(0)
  if ($pos.parentOffset === $pos.parent.content.size) return { doc, index: top + 1 }
  if ($pos.parentOffset === 0) return { doc, index: top }
  const split = new Transform(doc).split(pos).doc
  return { doc: split, index: split.resolve(pos + 2).index(0) }
}

/**
 * The chapter split at the start of the selection: `before` holds the blocks above it (ids kept), `after` the rest with
 * every id new. A selection stays whole in `after` rather than being deleted, since the split replaces the editor and
 * could not be undone. The editor's own document is not changed.
 */
export function splitAtCursor(state: EditorState): SplitDocs {
  const { doc, index } = splitPoint(state.doc, state.selection.from)
  const blocks = (doc.toJSON() as ManuscriptDoc).content
  return {
    before: restampBlockIds(docOf(blocks.slice(0, index))),
    after: restampBlockIds(docOf(blocks.slice(index)), { fresh: true }),
  }
}
