// What the writing page reads of a story and its chapters: the story with its chapter list, a chapter's text at the
// active manifest, word count and proofreading progress. On the desktop each statement is a host round trip, so
// opening a story and showing a chapter take one each.

import { normalizeStatus, type StoryStatus } from '@library/model/statuses'
import { PASS_TYPE_PROOFREAD } from '@library/model/passAgents'
import type { SegmentKind } from '@library/model/segments'
import type { StoryDbDriver } from './driver'
import { blocksHeldElsewhere } from './blocks'
import { activeManifest, type ManifestHead } from './manifests'
import { STORY_COLUMNS, storyFromRow, type StoredStoryRow, type StoryRow } from './story-row'
import type { SavedOrders } from './saved-orders'

export interface ChapterDocBlock {
  block_id: string
  rev_no: number
  content: unknown
  settled: boolean
  word_count: number
  created_in_phase: StoryStatus
  passed: boolean
  ever_passed: boolean
}

export interface ChapterDocument {
  manifestId: string
  counter: number
  blocks: ChapterDocBlock[]
}

/**
 * The active manifest's blocks in order, each at the revision it shows, with its pass state. The entries read are
 * remembered for the chapter's next save, which then need not read them back.
 */
export async function getChapterDoc(driver: StoryDbDriver, chapterId: string, savedOrders: SavedOrders): Promise<ChapterDocument> {
  // One statement: the active manifest with the connection's change count, and every block in one JSON array with
  // its content embedded as JSON. A long chapter then costs one string out of the engine and one parse, not a row
  // object and a parse per block; opening a chapter costs one host round trip.
  const [row] = await driver.all<ManifestHead & { changes: number, blocks: string }>(
    `SELECT mf.id, mf.name, mf.save_counter, total_changes() AS changes, (
        SELECT json_group_array(json_array(m.position, m.block_id, m.rev_no, json(r.content), r.settled_at IS NOT NULL,
          r.word_count, r.created_in_phase,
          EXISTS (SELECT 1 FROM passes p WHERE p.block_id = m.block_id AND p.rev_no = m.rev_no AND p.pass_type = ?),
          EXISTS (SELECT 1 FROM passes p WHERE p.block_id = m.block_id AND p.pass_type = ?)))
        FROM manifest_blocks m JOIN revisions r ON r.block_id = m.block_id AND r.rev_no = m.rev_no
        WHERE m.manifest_id = mf.id) AS blocks
    FROM manifests mf WHERE mf.chapter_id = ? AND mf.is_active = 1`,
    [PASS_TYPE_PROOFREAD, PASS_TYPE_PROOFREAD, chapterId])
  if (!row) throw new Error(`No active manifest for chapter ${chapterId}`)
  // An aggregate promises no order: the positions give it.
  const entries = (JSON.parse(row.blocks) as StoredEntry[]).sort((a, b) => a[0] - b[0])
  savedOrders.remember(row.id, { counter: row.save_counter, changes: row.changes },
    entries.map(([position, block_id, rev_no]) => ({ position, block_id, rev_no })))
  return {
    manifestId: row.id,
    counter: row.save_counter,
    blocks: entries.map(([, block_id, rev_no, content, settled, word_count, phase, passed, everPassed]) => ({
      block_id,
      rev_no,
      content,
      settled: settled === 1,
      word_count,
      created_in_phase: normalizeStatus(phase),
      passed: passed === 1,
      ever_passed: everPassed === 1,
    })),
  }
}

/** A manifest entry as getChapterDoc reads it: position, block, revision, content, settled, words, phase, passes. */
type StoredEntry = [number, string, number, unknown, number, number, string, number, number]

export async function chapterWordCount(driver: StoryDbDriver, chapterId: string): Promise<number> {
  const manifest = await activeManifest(driver, chapterId)
  const [row] = await driver.all<{ words: number }>(
    `SELECT COALESCE(SUM(r.word_count), 0) AS words
      FROM manifest_blocks m JOIN revisions r ON r.block_id = m.block_id AND r.rev_no = m.rev_no
      WHERE m.manifest_id = ?`, [manifest.id])
  return row?.words ?? 0
}

/** `proofed`: the shown revision is passed; `touched`: it is not, but an earlier revision of the block was. */
export async function chapterProofCounts(
  driver: StoryDbDriver, chapterId: string, passType: string,
): Promise<{ proofed: number, touched: number, total: number }> {
  const manifest = await activeManifest(driver, chapterId)
  const [row] = await driver.all<{ proofed: number | null, touched: number | null, total: number }>(
    `SELECT COUNT(*) AS total, SUM(shown) AS proofed, SUM(NOT shown AND earlier) AS touched FROM (
      SELECT EXISTS (SELECT 1 FROM passes p WHERE p.block_id = m.block_id AND p.rev_no = m.rev_no AND p.pass_type = ?) AS shown,
        EXISTS (SELECT 1 FROM passes p WHERE p.block_id = m.block_id AND p.rev_no <> m.rev_no AND p.pass_type = ?) AS earlier
      FROM manifest_blocks m WHERE m.manifest_id = ?)`,
    [passType, passType, manifest.id])
  return { proofed: row?.proofed ?? 0, touched: row?.touched ?? 0, total: row?.total ?? 0 }
}

/**
 * Of the given block ids, those the file already holds but this chapter's active manifest does not show
 * (text of another chapter, another manifest or the cut bin). A save that brought them as new blocks would
 * be refused with `BlockIdTakenError`, so the page gives them fresh ids first.
 */
export async function foreignBlockIds(driver: StoryDbDriver, chapterId: string, blockIds: readonly string[]): Promise<string[]> {
  const manifest = await activeManifest(driver, chapterId)
  return blocksHeldElsewhere(driver, manifest.id, blockIds)
}

/** A chapter as the story's chapter list shows it; `deleted_at` is null for a live chapter. */
export interface ChapterSummaryRow {
  id: string
  kind: SegmentKind
  title: string
  plan: string | null
  deleted_at: number | null
  word_count: number
  total_blocks: number
  proofed_blocks: number
  touched_blocks: number
}

/** A chapter summary as storyWithChapters reads it: the summary's members in order, then its position. */
type StoredSummary = [string, SegmentKind, string, string | null, number | null, number, number, number, number, number]

/**
 * The story row and every chapter with its word count and proofreading counts at its active manifest, in one
 * statement (opening a story costs one host round trip): the live chapters in their order, then the binned ones,
 * most recently binned first.
 */
export async function storyWithChapters(
  driver: StoryDbDriver, passType: string,
): Promise<{ story: StoryRow, chapters: ChapterSummaryRow[] }> {
  const [row] = await driver.all<StoredStoryRow & { chapters: string }>(
    `SELECT ${STORY_COLUMNS}, (
      SELECT json_group_array(json_array(id, kind, title, plan, deleted_at, word_count, total_blocks, proofed_blocks,
        touched_blocks, position)) FROM (
        SELECT c.id, c.kind, c.title, c.plan, c.deleted_at, c.position, COALESCE(SUM(e.words), 0) AS word_count,
          COUNT(e.block_id) AS total_blocks, COALESCE(SUM(e.shown), 0) AS proofed_blocks,
          COALESCE(SUM(NOT e.shown AND e.earlier), 0) AS touched_blocks
        FROM chapters c LEFT JOIN (
          SELECT mf.chapter_id, m.block_id,
            (SELECT r.word_count FROM revisions r WHERE r.block_id = m.block_id AND r.rev_no = m.rev_no) AS words,
            EXISTS (SELECT 1 FROM passes p WHERE p.block_id = m.block_id AND p.rev_no = m.rev_no AND p.pass_type = ?) AS shown,
            EXISTS (SELECT 1 FROM passes p WHERE p.block_id = m.block_id AND p.rev_no <> m.rev_no AND p.pass_type = ?) AS earlier
          FROM manifests mf JOIN manifest_blocks m ON m.manifest_id = mf.id WHERE mf.is_active = 1
        ) e ON e.chapter_id = c.id
        GROUP BY c.id)) AS chapters
    FROM story WHERE id = 1`,
    [passType, passType])
  const story = storyFromRow(row)
  // An aggregate promises no order: live chapters by position, then binned ones by the time they were binned.
  const binnedAt = (summary: StoredSummary) => summary[4]
  const summaries = (JSON.parse(row!.chapters) as StoredSummary[]).sort((a, b) =>
    Number(binnedAt(a) !== null) - Number(binnedAt(b) !== null) || (binnedAt(b) ?? 0) - (binnedAt(a) ?? 0) || a[9] - b[9])
  const chapters = summaries.map(([id, kind, title, plan, deleted_at, word_count, total_blocks, proofed_blocks, touched_blocks]) =>
    ({ id, kind, title, plan, deleted_at, word_count, total_blocks, proofed_blocks, touched_blocks }))
  return { story, chapters }
}
