// Every top-level paragraph, heading and blockquote carries a unique `block_id`: revisions, proofreading passes,
// spelling caches and the chapter diff all key on it.
import { Plugin, PluginKey } from 'prosemirror-state'
import { BLOCK_TYPES, restampBlockIds } from '@library/model/schema'

export { BLOCK_TYPES, restampBlockIds }

export const blockIdKey = new PluginKey('blockId')

/**
 * After every batch of transactions that changed the document, one appended transaction gives a new UUID to each
 * top-level block whose id is missing or already used earlier in the document. The first block in document order keeps
 * its id, so a pasted copy above its original keeps the id and the original is renewed, and the second half of a split
 * paragraph gets a fresh one. The appended transaction joins the same undo event as the edit that caused it.
 */
export function blockIdPlugin(): Plugin {
  return new Plugin({
    key: blockIdKey,
    appendTransaction(transactions, _oldState, newState) {
      if (!transactions.some((tr) => tr.docChanged)) return null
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
      return tr.docChanged ? tr : null
    },
  })
}
