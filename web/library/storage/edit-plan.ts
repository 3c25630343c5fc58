// Where a save's new block order stands against the entries the manifest holds. Most saves keep the order and change
// the text of a block or two, or add and remove a few blocks in one place: the entries before and after that place
// are taken over as they are, and only the run between them is indexed.

import type { PositionedEntry } from './sql-lists'

export interface EditPlan {
  /** The entries the manifest will hold, in order: stored blocks at their stored revision, new ones at 0. */
  next: PositionedEntry[]
  /** Each changed block: its place in `next` and the revision the manifest shows of it, none for a new block. */
  changed: Map<string, { position: number, shown: number | undefined }>
  /** Stored entries the new order leaves out, in position order. */
  removed: PositionedEntry[]
}

/** Up to this many ids are looked for in the shared ends one by one; more, through an index of the ends. */
const FEW_LOOKUPS = 16

/** Checks the order and the changed ids against the stored entries, whose ids are unique as every save leaves them. */
export function planEdit(stored: readonly PositionedEntry[], order: readonly string[], changedIds: readonly string[]): EditPlan {
  const most = Math.min(stored.length, order.length)
  let head = 0
  while (head < most && stored[head]!.block_id === order[head]) head++
  let tail = 0
  while (tail < most - head && stored[stored.length - 1 - tail]!.block_id === order[order.length - 1 - tail]) tail++
  const tailStart = order.length - tail

  const storedRun = stored.slice(head, stored.length - tail)
  const shownInRun = new Map(storedRun.map((entry) => [entry.block_id, entry.rev_no]))
  const runPositions = new Map<string, number>()
  for (let position = head; position < tailStart; position++) runPositions.set(order[position]!, position)

  // The place of an id in the shared ends, or -1: found by a scan for a few ids, through an index for many.
  let ends: Map<string, number> | null = null
  const indexedEnds = (id: string) => {
    ends ??= new Map([...order.slice(0, head), ...order.slice(tailStart)].map((endId, i) => [endId, i < head ? i : i - head + tailStart]))
    return ends.get(id) ?? -1
  }
  const scannedEnds = (id: string) => {
    const before = order.indexOf(id)
    if (before !== -1 && before < head) return before
    const after = order.lastIndexOf(id)
    return after >= tailStart ? after : -1
  }
  const inEnds = changedIds.length + tailStart - head > FEW_LOOKUPS ? indexedEnds : scannedEnds

  for (let position = head; position < tailStart; position++) {
    const id = order[position]!
    // An id of the stored run cannot be at the ends as well.
    if (runPositions.get(id) !== position || (!shownInRun.has(id) && inEnds(id) !== -1)) {
      throw new Error(`applyEdit: block ${id} appears twice in order`)
    }
  }

  const next: PositionedEntry[] = [
    ...stored.slice(0, head),
    ...order.slice(head, tailStart).map((block_id, i) => ({ block_id, rev_no: shownInRun.get(block_id) ?? 0, position: head + i })),
    ...stored.slice(stored.length - tail).map((entry, i) => (entry.position === tailStart + i ? entry : { ...entry, position: tailStart + i })),
  ]

  const changed: EditPlan['changed'] = new Map()
  for (const id of changedIds) {
    const position = runPositions.get(id) ?? inEnds(id)
    if (position === -1) throw new Error('applyEdit: changed block missing from order')
    if (changed.has(id)) throw new Error(`applyEdit: block ${id} appears twice in changed`)
    changed.set(id, { position, shown: runPositions.has(id) ? shownInRun.get(id) : next[position]!.rev_no })
  }
  const unknown = order.slice(head, tailStart).find((id) => !shownInRun.has(id) && !changed.has(id))
  if (unknown !== undefined) throw new Error(`order contains unknown block ${unknown}`)

  return { next, changed, removed: storedRun.filter((entry) => !runPositions.has(entry.block_id)) }
}
