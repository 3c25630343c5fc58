// Which top-level blocks a transaction touched: the story page marks them dirty at once and withdraws their
// proofreading approvals, long before the whole document is reported.
import type { Node } from 'prosemirror-model'
import type { Step } from 'prosemirror-transform'
import type { Transaction } from 'prosemirror-state'
import { BLOCK_TYPES } from '@library/model/schema'

/** The ranges a step changed, in the document right after it. */
function changedRanges(step: Step): [number, number][] {
  const ranges: [number, number][] = []
  step.getMap().forEach((_oldStart, _oldEnd, newStart, newEnd) => ranges.push([newStart, newEnd]))
  if (ranges.length > 0) return ranges
  // Mark and attribute steps change content without moving positions, so their maps are empty.
  const { from, to, pos } = step as unknown as { from?: number, to?: number, pos?: number }
  if (typeof from === 'number' && typeof to === 'number') return [[from, to]]
  if (typeof pos === 'number') return [[pos, pos + 1]]
  return []
}

/** A top-level node of the transaction's document and its start. */
export interface TouchedBlock { node: Node, pos: number }

/**
 * The top-level nodes the transaction's steps changed, each once, in first-seen order. Each changed range is carried
 * through the later steps (start leaning left, end leaning right) and read against the transaction's own document, so
 * a range that ends up between two blocks (whole blocks deleted) touches none, and both halves of a split are touched.
 */
export function touchedBlocks(tr: Transaction): TouchedBlock[] {
  const found = new Map<number, Node>()
  const size = tr.doc.content.size
  tr.steps.forEach((step, index) => {
    const later = tr.mapping.slice(index + 1)
    for (const [start, end] of changedRanges(step)) {
      const from = Math.min(Math.max(later.map(start, -1), 0), size)
      const to = Math.min(Math.max(later.map(end, 1), from), size)
      tr.doc.nodesBetween(from, to, (node, pos) => {
        found.set(pos, node)
        return false
      })
    }
  })
  return [...found].map(([pos, node]) => ({ node, pos }))
}

/**
 * The ids of the top-level blocks the transaction's steps changed, each once, in first-seen order; the second half of
 * a split paragraph still carries the id it was split from.
 */
export function touchedBlockIds(tr: Transaction): string[] {
  const ids = new Set<string>()
  for (const { node } of touchedBlocks(tr)) {
    const id = node.attrs.block_id
    if (BLOCK_TYPES.includes(node.type.name) && typeof id === 'string' && id !== '') ids.add(id)
  }
  return [...ids]
}
