// Blocks and their revisions: a new block, an edit of the revision a manifest shows, settling, and dropping
// the blocks nothing names any longer.

import { keepsRevisionHistory, type StoryStatus } from '@library/model/statuses'
import type { StoryDbDriver } from './driver'
import { ENTRIES, IDS, entryList, idList, type ManifestEntry } from './sql-lists'

/** A changed or new block of an edit; `content` is its sealed envelope. */
export interface BlockChange {
  blockId: string
  content: unknown
  wordCount: number
}

/** Whether another manifest or any cut shows a revision: an expression over `pinnedElsewhereParams`. */
const PINNED_ELSEWHERE = `(EXISTS (SELECT 1 FROM manifest_blocks WHERE block_id = ? AND rev_no = ? AND manifest_id <> ?)
  OR EXISTS (SELECT 1 FROM cut_blocks WHERE block_id = ? AND rev_no = ?))`

const pinnedElsewhereParams = (blockId: string, revNo: number, manifestId: string) =>
  [blockId, revNo, manifestId, blockId, revNo]

/** What decides how an edit of the revision a manifest shows is stored. */
export interface RevisionState {
  revNo: number
  settledAt: number | null
  lastEditedAt: number
  /** The block's highest revision number. */
  latest: number
  /** Another manifest or a cut shows this revision too. */
  pinned: boolean
}

/** Adds a new block at revision 1. A step of a caller's transaction. */
export async function insertBlock(driver: StoryDbDriver, change: BlockChange, phase: StoryStatus, now: number): Promise<number> {
  await driver.run('INSERT INTO blocks (id, created_at) VALUES (?, ?)', [change.blockId, now])
  await driver.run(
    `INSERT INTO revisions (block_id, rev_no, content, created_in_phase, created_at, last_edited_at, settled_at, word_count)
      VALUES (?, 1, ?, ?, ?, ?, NULL, ?)`,
    [change.blockId, JSON.stringify(change.content), phase, now, now, change.wordCount])
  return 1
}

/** The revision `revNo` of a block as the manifest shows it. */
export async function readRevision(driver: StoryDbDriver, blockId: string, revNo: number, manifestId: string): Promise<RevisionState> {
  const [row] = await driver.all<{ settled_at: number | null, last_edited_at: number, latest: number, pinned: number }>(
    `SELECT settled_at, last_edited_at, (SELECT MAX(rev_no) FROM revisions WHERE block_id = ?) AS latest,
      ${PINNED_ELSEWHERE} AS pinned
      FROM revisions WHERE block_id = ? AND rev_no = ?`,
    [blockId, ...pinnedElsewhereParams(blockId, revNo, manifestId), blockId, revNo])
  if (!row) throw new Error(`Revision not found: ${blockId}#${revNo}`)
  return { revNo, settledAt: row.settled_at, lastEditedAt: row.last_edited_at, latest: row.latest, pinned: row.pinned === 1 }
}

/**
 * Changes the revision the manifest shows in place while it is unsettled, recent (within `sessionWindowMs`)
 * and nobody else's; else settles it and starts the next revision. Returns the revision the manifest now shows.
 */
export async function reviseBlock(
  driver: StoryDbDriver, change: BlockChange, revNo: number, manifestId: string, phase: StoryStatus, now: number,
  sessionWindowMs: number,
): Promise<number> {
  const shown = await readRevision(driver, change.blockId, revNo, manifestId)
  return writeRevision(driver, change, shown, phase, now, sessionWindowMs)
}

/** `reviseBlock` on a revision already read. A step of a caller's transaction. */
export async function writeRevision(
  driver: StoryDbDriver, change: BlockChange, shown: RevisionState, phase: StoryStatus, now: number, sessionWindowMs: number,
): Promise<number> {
  const { revNo } = shown
  const content = JSON.stringify(change.content)

  if (shown.settledAt === null && now - shown.lastEditedAt <= sessionWindowMs && !shown.pinned) {
    await driver.run(
      'UPDATE revisions SET content = ?, word_count = ?, last_edited_at = ? WHERE block_id = ? AND rev_no = ?',
      [content, change.wordCount, now, change.blockId, revNo])
    return revNo
  }

  if (shown.settledAt === null) {
    await driver.run('UPDATE revisions SET settled_at = last_edited_at WHERE block_id = ? AND rev_no = ?',
      [change.blockId, revNo])
  }
  // After a merge or an import the block may already hold higher numbers than the one shown (kept by
  // another manifest or a cut): the next revision follows the highest, never collides with it.
  const next = shown.latest + 1
  await driver.run(
    `INSERT INTO revisions (block_id, rev_no, content, created_in_phase, created_at, last_edited_at, settled_at, word_count)
      VALUES (?, ?, ?, ?, ?, ?, NULL, ?)`,
    [change.blockId, next, content, phase, now, now, change.wordCount])
  if (!keepsRevisionHistory(phase) && !shown.pinned) {
    await driver.run('DELETE FROM passes WHERE block_id = ? AND rev_no = ?', [change.blockId, revNo])
    await driver.run('DELETE FROM revisions WHERE block_id = ? AND rev_no = ?', [change.blockId, revNo])
  }
  return next
}

/** Whether another manifest or any cut shows this very revision. */
export async function isPinnedElsewhere(driver: StoryDbDriver, blockId: string, revNo: number, manifestId: string): Promise<boolean> {
  const [row] = await driver.all<{ pinned: number }>(
    `SELECT ${PINNED_ELSEWHERE} AS pinned`, pinnedElsewhereParams(blockId, revNo, manifestId))
  return row?.pinned === 1
}

/** Settles every unsettled revision of the given blocks: its time becomes its last change. */
export async function settleBlocks(driver: StoryDbDriver, blockIds: readonly string[]): Promise<void> {
  if (blockIds.length === 0) return
  await driver.run(
    `UPDATE revisions SET settled_at = last_edited_at WHERE settled_at IS NULL AND block_id IN (${IDS})`,
    [idList(blockIds)])
}

/** The entries with substance: their block has another settled revision or any pass. */
export function entriesWithSubstance(driver: StoryDbDriver, entries: readonly ManifestEntry[]): Promise<ManifestEntry[]> {
  return driver.all<ManifestEntry>(
    `SELECT e.block_id, e.rev_no FROM (${ENTRIES}) AS e
      WHERE EXISTS (SELECT 1 FROM revisions r
          WHERE r.block_id = e.block_id AND r.rev_no <> e.rev_no AND r.settled_at IS NOT NULL)
        OR EXISTS (SELECT 1 FROM passes p WHERE p.block_id = e.block_id)`, [entryList(entries)])
}

/** Of the given ids, those the file holds as blocks that the manifest does not show. */
export async function blocksHeldElsewhere(driver: StoryDbDriver, manifestId: string, blockIds: readonly string[]): Promise<string[]> {
  const rows = await driver.all<{ id: string }>(
    `SELECT DISTINCT value AS id FROM json_each(?)
      WHERE EXISTS (SELECT 1 FROM blocks WHERE id = value)
        AND NOT EXISTS (SELECT 1 FROM manifest_blocks WHERE manifest_id = ? AND block_id = value)`,
    [idList(blockIds), manifestId])
  return rows.map((row) => row.id)
}

/** Children before parents: passes, revisions, then the block rows, for blocks nothing names any longer. */
export async function dropUnreferencedBlocks(driver: StoryDbDriver, blockIds: readonly string[]): Promise<void> {
  if (blockIds.length === 0) return
  const rows = await driver.all<{ id: string }>(
    `SELECT DISTINCT value AS id FROM json_each(?)
      WHERE NOT EXISTS (SELECT 1 FROM manifest_blocks WHERE block_id = value)
        AND NOT EXISTS (SELECT 1 FROM cut_blocks WHERE block_id = value)`, [idList(blockIds)])
  if (rows.length === 0) return
  const unreferenced = idList(rows.map((row) => row.id))
  await driver.run(`DELETE FROM passes WHERE block_id IN (${IDS})`, [unreferenced])
  await driver.run(`DELETE FROM revisions WHERE block_id IN (${IDS})`, [unreferenced])
  await driver.run(`DELETE FROM blocks WHERE id IN (${IDS})`, [unreferenced])
}

/**
 * Every revision of the file (history and the cut bin included) with its content replaced by `rewrite`, in one
 * transaction with `alongside` (the rest of the file's sealed data): when protection is switched on or off, all of
 * the text changes its sealing, or none of it does. Nothing else changes, so the heads the page holds stay valid.
 */
export function rewriteRevisionContents(
  driver: StoryDbDriver, rewrite: (content: unknown) => Promise<unknown>, alongside?: () => Promise<void>,
): Promise<number> {
  return driver.transaction(async () => {
    await alongside?.()
    const rows = await driver.all<{ block_id: string, rev_no: number, content: string }>(
      'SELECT block_id, rev_no, content FROM revisions ORDER BY block_id, rev_no')
    for (const row of rows) {
      const content = JSON.stringify(await rewrite(JSON.parse(row.content)))
      await driver.run('UPDATE revisions SET content = ? WHERE block_id = ? AND rev_no = ?', [content, row.block_id, row.rev_no])
    }
    return rows.length
  })
}
