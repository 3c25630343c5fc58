// A save of the writing page: a chapter's new block order and its changed blocks, in one transaction on the
// base the page last saw.

import { normalizeStatus, type StoryStatus } from '@library/model/statuses'
import type { StoryDbDriver } from './driver'
import {
  blocksHeldElsewhere, dropUnreferencedBlocks, insertBlock, writeRevision, type BlockChange, type RevisionState,
} from './blocks'
import { chapterTitle } from './chapters'
import { cutRemovedRuns } from './cuts'
import { planEdit } from './edit-plan'
import { positionedEntries, updateEntries, type ManifestHead } from './manifests'
import { ChangeTally, type SavedOrders } from './saved-orders'
import { IDS, idList } from './sql-lists'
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
    const { manifest, changes, phase, revisions } = await editTarget(driver, chapterId, edit.changed.map((change) => change.blockId))
    if (manifest.id !== edit.baseManifestId || manifest.save_counter !== edit.baseCounter) {
      return { ok: false, conflict: { counter: manifest.save_counter } }
    }
    const writes = new ChangeTally(driver)
    const stored = savedOrders.entries(manifest.id, { counter: manifest.save_counter, changes })
      ?? await positionedEntries(writes, manifest.id)
    const { next, changed, removed } = planEdit(stored, edit.order, edit.changed.map((change) => change.blockId))
    const newIds = [...changed].filter(([, block]) => block.shown === undefined).map(([id]) => id)
    if (newIds.length > 0) {
      const taken = await blocksHeldElsewhere(writes, manifest.id, newIds)
      if (taken.length > 0) throw new BlockIdTakenError(taken)
    }

    for (const change of edit.changed) {
      const { position, shown } = changed.get(change.blockId)!
      const revNo = shown === undefined
        ? await insertBlock(writes, change, phase, edit.now)
        : await writeRevision(writes, change, revisionShown(revisions, change.blockId, shown), phase, edit.now, sessionWindowMs)
      next[position] = { ...next[position]!, rev_no: revNo }
    }

    const forgotten = removed.length === 0 ? [] : await cutRemovedRuns(writes, removed, stored, {
      chapterId, chapterTitle: await chapterTitle(writes, chapterId), manifestName: manifest.name, now: edit.now,
    })
    await updateEntries(writes, manifest.id, stored, next)
    await dropUnreferencedBlocks(writes, forgotten)
    const counter = manifest.save_counter + 1
    await writes.run('UPDATE manifests SET save_counter = ? WHERE id = ?', [counter, manifest.id])
    await touch(writes, edit.now)
    savedOrders.remember(manifest.id, { counter, changes: changes + writes.changed }, next)
    return { ok: true, counter }
  })
}

/** A revision of a block the edit changes, as the save reads it before writing. */
interface RevisionRow {
  rev_no: number
  settled_at: number | null
  last_edited_at: number
  /** Another manifest or a cut shows it. */
  pinned: number
}

interface EditTarget {
  manifest: ManifestHead
  /** The connection's change count before the save. */
  changes: number
  phase: StoryStatus
  /** Every stored revision of the blocks the edit changes, by block id; a new block has none. */
  revisions: Map<string, RevisionRow[]>
}

/**
 * The active manifest, the connection's change count, the story's phase and the revisions of the blocks the edit
 * changes, in one statement: a row per revision (or one row with none). The other manifests and the cut bin are
 * scanned once for all of those blocks.
 */
async function editTarget(driver: StoryDbDriver, chapterId: string, blockIds: readonly string[]): Promise<EditTarget> {
  const rows = await driver.all<ManifestHead & { changes: number, phase: string | null } & NullableRow<RevisionRow & { block_id: string }>>(
    `WITH changed AS (${IDS}),
        target AS (SELECT id, name, save_counter FROM manifests WHERE chapter_id = ? AND is_active = 1),
        elsewhere AS (
          SELECT block_id, rev_no FROM manifest_blocks WHERE block_id IN changed AND manifest_id <> (SELECT id FROM target)
          UNION ALL SELECT block_id, rev_no FROM cut_blocks WHERE block_id IN changed)
      SELECT t.id, t.name, t.save_counter, total_changes() AS changes, (SELECT phase FROM story WHERE id = 1) AS phase,
        r.block_id, r.rev_no, r.settled_at, r.last_edited_at, (r.block_id, r.rev_no) IN elsewhere AS pinned
      FROM target t LEFT JOIN revisions r ON r.block_id IN changed`, [idList(blockIds), chapterId])
  const [row] = rows
  if (!row) throw new Error(`No active manifest for chapter ${chapterId}`)
  if (row.phase === null) throw new Error('Story not found')
  const revisions = new Map<string, RevisionRow[]>()
  for (const { block_id, rev_no, settled_at, last_edited_at, pinned } of rows) {
    if (block_id === null || rev_no === null || last_edited_at === null || pinned === null) continue
    const revision = { rev_no, settled_at, last_edited_at, pinned }
    const known = revisions.get(block_id)
    if (known) known.push(revision)
    else revisions.set(block_id, [revision])
  }
  return {
    manifest: { id: row.id, name: row.name, save_counter: row.save_counter },
    changes: row.changes,
    phase: normalizeStatus(row.phase),
    revisions,
  }
}

type NullableRow<T> = { [K in keyof T]: T[K] | null }

/** What decides how the edit of the revision `revNo`, the one the manifest shows, is stored. */
function revisionShown(revisions: ReadonlyMap<string, readonly RevisionRow[]>, blockId: string, revNo: number): RevisionState {
  const stored = revisions.get(blockId) ?? []
  const shown = stored.find((revision) => revision.rev_no === revNo)
  if (!shown) throw new Error(`Revision not found: ${blockId}#${revNo}`)
  return {
    revNo,
    settledAt: shown.settled_at,
    lastEditedAt: shown.last_edited_at,
    latest: Math.max(...stored.map((revision) => revision.rev_no)),
    pinned: shown.pinned === 1,
  }
}
