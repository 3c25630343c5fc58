// A save of the writing page: a chapter's new block order and its changed blocks, in one transaction on the
// base the page last saw.

import { normalizeStatus, type StoryStatus } from '@library/model/statuses'
import type { StoryDbDriver } from './driver'
import { blocksHeldElsewhere, dropUnreferencedBlocks, insertBlock, reviseBlock, type BlockChange } from './blocks'
import { chapterTitle } from './chapters'
import { cutRemovedRuns } from './cuts'
import { planEdit } from './edit-plan'
import { positionedEntries, updateEntries, type ManifestHead } from './manifests'
import { changeCount, type SavedOrders } from './saved-orders'
import { touch } from './story-row'

export interface EditInput {
  order: readonly string[]
  changed: readonly BlockChange[]
  baseManifestId: string
  baseCounter: number
  now: number
}

/** An out-of-date base is a result, never an error. */
export type EditResult = { ok: true, counter: number } | { ok: false, conflict: { counter: number } }

/** Prefix of the error `applyEdit` throws when a new block's id already belongs to other text of the file. */
export const BLOCK_ID_TAKEN = 'app/block-id-taken'

/**
 * A new block carries an id the file already holds elsewhere (a paragraph copied from another chapter, or
 * brought back by undo after its cut was saved). The caller gives those blocks fresh ids and saves again;
 * `foreignBlockIds` finds them beforehand.
 */
export class BlockIdTakenError extends Error {
  constructor(readonly blockIds: string[]) {
    super(`${BLOCK_ID_TAKEN}: block ids already used elsewhere in the story: ${blockIds.join(', ')}`)
    this.name = 'BlockIdTakenError'
  }
}

/**
 * Saves a chapter's new block order and changed blocks in one transaction. A stale base changes nothing and
 * answers the current counter. Blocks that left the chapter are kept as cuts when they have substance.
 */
export function applyEdit(
  driver: StoryDbDriver, chapterId: string, edit: EditInput, sessionWindowMs: number, savedOrders: SavedOrders,
): Promise<EditResult> {
  return driver.transaction(async (): Promise<EditResult> => {
    const { phase, ...manifest } = await editTarget(driver, chapterId)
    if (manifest.id !== edit.baseManifestId || manifest.save_counter !== edit.baseCounter) {
      return { ok: false, conflict: { counter: manifest.save_counter } }
    }
    const stored = savedOrders.entries(manifest.id, { counter: manifest.save_counter, changes: manifest.changes })
      ?? await positionedEntries(driver, manifest.id)
    const { next, changed, removed } = planEdit(stored, edit.order, edit.changed.map((change) => change.blockId))
    const newIds = [...changed].filter(([, block]) => block.shown === undefined).map(([id]) => id)
    if (newIds.length > 0) {
      const taken = await blocksHeldElsewhere(driver, manifest.id, newIds)
      if (taken.length > 0) throw new BlockIdTakenError(taken)
    }

    for (const change of edit.changed) {
      const { position, shown } = changed.get(change.blockId)!
      const revNo = shown === undefined
        ? await insertBlock(driver, change, phase, edit.now)
        : await reviseBlock(driver, change, shown, manifest.id, phase, edit.now, sessionWindowMs)
      next[position] = { ...next[position]!, rev_no: revNo }
    }

    const forgotten = removed.length === 0 ? [] : await cutRemovedRuns(driver, removed, stored, {
      chapterId, chapterTitle: await chapterTitle(driver, chapterId), manifestName: manifest.name, now: edit.now,
    })
    await updateEntries(driver, manifest.id, stored, next)
    await dropUnreferencedBlocks(driver, forgotten)
    const counter = manifest.save_counter + 1
    await driver.run('UPDATE manifests SET save_counter = ? WHERE id = ?', [counter, manifest.id])
    await touch(driver, edit.now)
    savedOrders.remember(manifest.id, { counter, changes: await changeCount(driver) }, next)
    return { ok: true, counter }
  })
}

/** The active manifest with the connection's change count, and the story's phase: one statement. */
async function editTarget(driver: StoryDbDriver, chapterId: string): Promise<ManifestHead & { changes: number, phase: StoryStatus }> {
  const [row] = await driver.all<ManifestHead & { changes: number, phase: string | null }>(
    `SELECT id, name, save_counter, total_changes() AS changes, (SELECT phase FROM story WHERE id = 1) AS phase
      FROM manifests WHERE chapter_id = ? AND is_active = 1`, [chapterId])
  if (!row) throw new Error(`No active manifest for chapter ${chapterId}`)
  if (row.phase === null) throw new Error('Story not found')
  return { ...row, phase: normalizeStatus(row.phase) }
}
