// Every top-level paragraph, heading and blockquote carries a unique `block_id`: revisions, proofreading passes,
// spelling caches and the chapter diff all key on it.
import type { Node } from 'prosemirror-model'
import { Plugin, PluginKey, type Transaction } from 'prosemirror-state'
import { AddMarkStep, RemoveMarkStep, ReplaceStep } from 'prosemirror-transform'
import { BLOCK_TYPES, restampBlockIds } from '@library/model/schema'

export { BLOCK_TYPES, restampBlockIds }

export const blockIdKey = new PluginKey('blockId')

/**
 * Whether every step only edits text inside one textblock or changes marks. Such a transaction cannot add, remove or
 * re-identify a top-level block, so ids that were in order before still are: typing skips the walk over the chapter.
 */
function editsOnlyInsideTextblocks(tr: Transaction): boolean {
  return tr.steps.every((step, index) => {
    if (step instanceof AddMarkStep || step instanceof RemoveMarkStep) return true
    if (!(step instanceof ReplaceStep) || step.slice.openStart !== 0 || step.slice.openEnd !== 0) return false
    const $from = tr.docs[index]!.resolve(step.from)
    return $from.parent.isTextblock && step.to <= $from.end()
  })
}

/**
 * After every batch of transactions that changed the document, one appended transaction gives a new UUID to each
 * top-level block whose id is missing or already used earlier in the document. The first block in document order keeps
 * its id, so a pasted copy above its original keeps the id and the original is renewed, and the second half of a split
 * paragraph gets a fresh one. The appended transaction joins the same undo event as the edit that caused it.
 */
export function blockIdPlugin(): Plugin {
  // Documents known to follow the rule; a document loaded without ids is not among them until its first change.
  const inOrder = new WeakSet<Node>()
  return new Plugin({
    key: blockIdKey,
    appendTransaction(transactions, oldState, newState) {
      if (!transactions.some((tr) => tr.docChanged) || inOrder.has(newState.doc)) return null
      if (inOrder.has(oldState.doc) && transactions.every(editsOnlyInsideTextblocks)) {
        inOrder.add(newState.doc)
        return null
      }
      const seen = new Set<string>()
      const tr = newState.tr
      newState.doc.forEach((node, offset) => {
        if (!BLOCK_TYPES.includes(node.type.name)) return
        const id = node.attrs.block_id
        if (typeof id === 'string' && id !== '' && !seen.has(id)) {
          seen.add(id)
          return
        }
        const fresh = crypto.randomUUID()
        seen.add(fresh)
        tr.setNodeAttribute(offset, 'block_id', fresh)
      })
      inOrder.add(tr.doc)
      return tr.docChanged ? tr : null
    },
  })
}
