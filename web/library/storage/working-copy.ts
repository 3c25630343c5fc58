// The rows of an account story's working copy: scratch chapters loaded from their packs and dropped again.
// Nothing here touches the cut bin's rows, which the working copy keeps for the whole page.

import { packHead, type ChapterPack, type PackRevision } from '@library/model'
import type { StoryDbDriver } from './driver'
import { writeManifests, writePasses, writeRevisions } from './packs'
import { chapterBlockIds } from './purges'
import { IDS, idList } from './sql-lists'

/** Writes a chapter pack as a chapter at `position`; rows already present win, so a cut's revision keeps its content. */
export async function insertPackedChapter(driver: StoryDbDriver, chapterId: string, pack: ChapterPack, position: number): Promise<void> {
  await driver.transaction(async () => {
    await driver.run(
      `INSERT INTO chapters (id, kind, title, position, active_manifest_id, plan, deleted_at)
        VALUES (?, 'chapter', '', ?, ?, ?, NULL)`,
      [chapterId, position, packHead(pack).manifestId, pack.plan ?? null])
    await writeManifests(driver, chapterId, pack.manifests)
    await writeRevisions(driver, pack.revisions)
    await writePasses(driver, pack.passes, { skipExisting: true })
  })
}

/** Which of `blockIds` a manifest of another chapter names. */
export async function blocksOfOtherChapters(driver: StoryDbDriver, chapterId: string, blockIds: string[]): Promise<string[]> {
  const rows = await driver.all<{ block_id: string }>(
    `SELECT DISTINCT mb.block_id FROM manifest_blocks mb JOIN manifests m ON m.id = mb.manifest_id
      WHERE m.chapter_id <> ? AND mb.block_id IN (${IDS})`, [chapterId, idList(blockIds)])
  return rows.map((row) => row.block_id)
}

/** Which blocks of `revisions` the store holds with other content under the same revision number (a cut's copy). */
export async function blocksStoredOtherwise(driver: StoryDbDriver, revisions: readonly PackRevision[]): Promise<string[]> {
  if (revisions.length === 0) return []
  // Only a block the store holds can differ. A chapter loaded for the first time names none, and a long chapter's
  // texts then need not be written out and compared at all.
  const held = new Set(await heldBlocks(driver, [...new Set(revisions.map((revision) => revision.block_id))]))
  const candidates = revisions.filter((revision) => held.has(revision.block_id))
  if (candidates.length === 0) return []
  const rows = await driver.all<{ block_id: string }>(
    `SELECT DISTINCT r.block_id FROM revisions r JOIN json_each(?) j
        ON r.block_id = json_extract(j.value, '$[0]') AND r.rev_no = json_extract(j.value, '$[1]')
      WHERE r.content <> json_extract(j.value, '$[2]')`,
    [JSON.stringify(candidates.map((revision) => [revision.block_id, revision.rev_no, JSON.stringify(revision.content)]))])
  return rows.map((row) => row.block_id)
}

/** Deletes the chapter's rows and every block that neither another chapter nor a cut still names. */
export async function removeChapterRows(driver: StoryDbDriver, chapterId: string): Promise<void> {
  await driver.transaction(async () => {
    const blocks = await chapterBlockIds(driver, chapterId)
    await driver.run(
      'DELETE FROM manifest_blocks WHERE manifest_id IN (SELECT id FROM manifests WHERE chapter_id = ?)', [chapterId])
    await driver.run('DELETE FROM manifests WHERE chapter_id = ?', [chapterId])
    await driver.run('DELETE FROM chapters WHERE id = ?', [chapterId])
    const orphans = await driver.all<{ id: string }>(
      `SELECT value AS id FROM json_each(?)
        WHERE NOT EXISTS (SELECT 1 FROM manifest_blocks WHERE block_id = value)
          AND NOT EXISTS (SELECT 1 FROM cut_blocks WHERE block_id = value)`,
      [idList(blocks)])
    if (orphans.length === 0) return
    const ids = idList(orphans.map((row) => row.id))
    await driver.run(`DELETE FROM revisions WHERE block_id IN (${IDS})`, [ids])
    await driver.run(`DELETE FROM passes WHERE block_id IN (${IDS})`, [ids])
    await driver.run(`DELETE FROM blocks WHERE id IN (${IDS})`, [ids])
  })
}

export async function cutCount(driver: StoryDbDriver): Promise<number> {
  const [row] = await driver.all<{ count: number }>('SELECT COUNT(*) AS count FROM cuts')
  return row?.count ?? 0
}

/** Whether the cut bin holds any cut or cut entry. */
export async function cutBinHoldsRows(driver: StoryDbDriver): Promise<boolean> {
  const [held] = await driver.all<{ rows: number }>(
    'SELECT (SELECT COUNT(*) FROM cuts) + (SELECT COUNT(*) FROM cut_blocks) AS rows')
  return (held?.rows ?? 0) > 0
}

/** The ids of the cuts the bin holds. */
export async function cutIds(driver: StoryDbDriver): Promise<string[]> {
  return (await driver.all<{ id: string }>('SELECT id FROM cuts')).map((row) => row.id)
}

/** Which of `blockIds` the working copy holds already (in a chapter or the bin). */
export async function heldBlocks(driver: StoryDbDriver, blockIds: string[]): Promise<string[]> {
  const rows = await driver.all<{ id: string }>(`SELECT id FROM blocks WHERE id IN (${IDS})`, [idList(blockIds)])
  return rows.map((row) => row.id)
}
