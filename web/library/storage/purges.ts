// Deleting for good: a chapter with its manifests, and the settled revisions that nothing names any longer.

import type { StoryDbDriver } from './driver'
import { dropUnreferencedBlocks, entriesWithSubstance } from './blocks'
import { closeGapAfter } from './chapters'
import { insertCut } from './cuts'
import { manifestEntries } from './manifests'
import { IDS, idList } from './sql-lists'
import { touch } from './story-row'

/**
 * Deletes a chapter for good, live or binned. Its active manifest goes to the cut bin as one cut when any
 * of its blocks has substance; every block nothing names any longer goes with the chapter.
 */
export async function deleteChapter(driver: StoryDbDriver, chapterId: string, now: number): Promise<void> {
  await driver.transaction(async () => {
    const [chapter] = await driver.all<{ position: number, title: string }>(
      'SELECT position, title FROM chapters WHERE id = ?', [chapterId])
    if (!chapter) throw new Error('Chapter not found')
    const blocks = await chapterBlockIds(driver, chapterId)
    const [active] = await driver.all<{ id: string, name: string }>(
      'SELECT id, name FROM manifests WHERE chapter_id = ? AND is_active = 1', [chapterId])
    if (active) {
      const entries = await manifestEntries(driver, active.id)
      if (entries.length > 0 && (await entriesWithSubstance(driver, entries)).length > 0) {
        await insertCut(driver, entries, {
          chapterId: null, chapterTitle: chapter.title, manifestName: active.name, position: 0,
          prevBlockId: null, nextBlockId: null, note: null, now,
        })
      }
    }
    await driver.run(
      'DELETE FROM manifest_blocks WHERE manifest_id IN (SELECT id FROM manifests WHERE chapter_id = ?)', [chapterId])
    await driver.run('DELETE FROM manifests WHERE chapter_id = ?', [chapterId])
    await dropUnreferencedBlocks(driver, blocks)
    await driver.run('DELETE FROM chapters WHERE id = ?', [chapterId])
    if (chapter.position >= 0) await closeGapAfter(driver, chapter.position)
    await touch(driver, now)
  })
}

/** Deletes settled revisions (of the given blocks, or of all) that nothing names, with their passes. */
export function sweepUnpinned(driver: StoryDbDriver, { blockIds }: { blockIds?: readonly string[] } = {}): Promise<number> {
  return driver.transaction(() => sweep(driver, blockIds))
}

export function purgeBlock(driver: StoryDbDriver, blockId: string, now: number): Promise<number> {
  return driver.transaction(async () => {
    const count = await sweep(driver, [blockId])
    await touch(driver, now)
    return count
  })
}

export function purgeChapter(driver: StoryDbDriver, chapterId: string, now: number): Promise<number> {
  return driver.transaction(async () => {
    const count = await sweep(driver, await chapterBlockIds(driver, chapterId))
    await touch(driver, now)
    return count
  })
}

/**
 * Keeps only what the active manifests show: empties the cut bin, deletes inactive manifests and every
 * revision nothing names. Returns how many revisions went. The file is compacted after the commit.
 */
export async function purgeStory(driver: StoryDbDriver, now: number): Promise<number> {
  const count = await driver.transaction(async () => {
    const [before] = await driver.all<{ revisions: number }>('SELECT COUNT(*) AS revisions FROM revisions')
    const orphans = await driver.all<{ block_id: string }>(
      `SELECT block_id FROM cut_blocks
        UNION SELECT block_id FROM manifest_blocks WHERE manifest_id IN (SELECT id FROM manifests WHERE is_active = 0)`)
    await driver.run('DELETE FROM cut_blocks')
    await driver.run('DELETE FROM cuts')
    await driver.run('DELETE FROM manifest_blocks WHERE manifest_id IN (SELECT id FROM manifests WHERE is_active = 0)')
    await driver.run('DELETE FROM manifests WHERE is_active = 0')
    // Blocks that only the bin or an inactive manifest named go whole, unsettled revisions included.
    await dropUnreferencedBlocks(driver, orphans.map((row) => row.block_id))
    await sweep(driver, undefined)
    await touch(driver, now)
    const [after] = await driver.all<{ revisions: number }>('SELECT COUNT(*) AS revisions FROM revisions')
    return (before?.revisions ?? 0) - (after?.revisions ?? 0)
  })
  await driver.vacuum()
  return count
}

/** Every block any manifest of the chapter names. */
export async function chapterBlockIds(driver: StoryDbDriver, chapterId: string): Promise<string[]> {
  const rows = await driver.all<{ block_id: string }>(
    `SELECT DISTINCT block_id FROM manifest_blocks
      WHERE manifest_id IN (SELECT id FROM manifests WHERE chapter_id = ?)`, [chapterId])
  return rows.map((row) => row.block_id)
}

/** Deletes unnamed settled revisions and their passes; `undefined` means every block. */
async function sweep(driver: StoryDbDriver, blockIds: readonly string[] | undefined): Promise<number> {
  const unnamed = `settled_at IS NOT NULL
    AND NOT EXISTS (SELECT 1 FROM manifest_blocks m WHERE m.block_id = r.block_id AND m.rev_no = r.rev_no)
    AND NOT EXISTS (SELECT 1 FROM cut_blocks c WHERE c.block_id = r.block_id AND c.rev_no = r.rev_no)
    AND (? IS NULL OR r.block_id IN (${IDS}))`
  const scope = blockIds === undefined ? null : idList(blockIds)
  const [row] = await driver.all<{ count: number }>(
    `SELECT COUNT(*) AS count FROM revisions r WHERE ${unnamed}`, [scope, scope ?? '[]'])
  await driver.run(
    `DELETE FROM passes WHERE EXISTS (SELECT 1 FROM revisions r
      WHERE r.block_id = passes.block_id AND r.rev_no = passes.rev_no AND ${unnamed})`, [scope, scope ?? '[]'])
  await driver.run(
    `DELETE FROM revisions WHERE rowid IN (SELECT r.rowid FROM revisions r WHERE ${unnamed})`, [scope, scope ?? '[]'])
  return row?.count ?? 0
}
