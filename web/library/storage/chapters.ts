// Chapters of a story: their order among the live chapters, the bin of soft-deleted ones, titles and plans.

import type { SegmentKind } from '@library/model/segments'
import type { StoryDbDriver } from './driver'
import { touch } from './story-row'

export interface ChapterRow {
  id: string
  kind: SegmentKind
  title: string
  position: number
  active_manifest_id: string
}

export interface BinnedChapterRow extends ChapterRow {
  deleted_at: number
}

export function listChapters(driver: StoryDbDriver): Promise<ChapterRow[]> {
  return driver.all<ChapterRow>(
    `SELECT id, kind, title, position, active_manifest_id FROM chapters WHERE deleted_at IS NULL
      ORDER BY position`)
}

export function listDeletedChapters(driver: StoryDbDriver): Promise<BinnedChapterRow[]> {
  return driver.all<BinnedChapterRow>(
    `SELECT id, kind, title, position, active_manifest_id, deleted_at FROM chapters WHERE deleted_at IS NOT NULL
      ORDER BY deleted_at DESC`)
}

/** Inserts a chapter with an empty "main" manifest at the given place (clamped), or at the end. */
export function addChapter(
  driver: StoryDbDriver, { kind, title, position, now }: { kind: SegmentKind, title: string, position?: number, now: number },
): Promise<string> {
  const chapterId = crypto.randomUUID()
  const manifestId = crypto.randomUUID()
  return driver.transaction(async () => {
    const count = await liveChapterCount(driver)
    const place = position === undefined || !Number.isFinite(position)
      ? count
      : Math.min(Math.max(Math.trunc(position), 0), count)
    await driver.run('UPDATE chapters SET position = position + 1 WHERE deleted_at IS NULL AND position >= ?', [place])
    await driver.run(
      `INSERT INTO chapters (id, kind, title, position, active_manifest_id, plan, deleted_at)
        VALUES (?, ?, ?, ?, ?, NULL, NULL)`, [chapterId, kind, title, place, manifestId])
    await driver.run(
      `INSERT INTO manifests (id, chapter_id, name, is_active, save_counter, created_at) VALUES (?, ?, 'main', 1, 0, ?)`,
      [manifestId, chapterId, now])
    await touch(driver, now)
    return chapterId
  })
}

export async function renameChapter(driver: StoryDbDriver, chapterId: string, title: string, now: number): Promise<void> {
  await driver.transaction(async () => {
    await driver.run('UPDATE chapters SET title = ? WHERE id = ?', [title, chapterId])
    await touch(driver, now)
  })
}

/** Moves a live chapter to a place among the live chapters, shifting the ones in between. */
export async function moveChapter(driver: StoryDbDriver, chapterId: string, target: number, now: number): Promise<void> {
  await driver.transaction(async () => {
    const current = await livePosition(driver, chapterId)
    const count = await liveChapterCount(driver)
    if (!Number.isInteger(target) || target < 0 || target >= count) {
      throw new Error(`moveChapter: position ${target} is outside the chapters 0 to ${count - 1}`)
    }
    if (target > current) {
      await driver.run(
        'UPDATE chapters SET position = position - 1 WHERE deleted_at IS NULL AND position > ? AND position <= ?',
        [current, target])
    } else if (target < current) {
      await driver.run(
        'UPDATE chapters SET position = position + 1 WHERE deleted_at IS NULL AND position >= ? AND position < ?',
        [target, current])
    }
    await driver.run('UPDATE chapters SET position = ? WHERE id = ?', [target, chapterId])
    await touch(driver, now)
  })
}

/** Puts a live chapter in the bin; its manifests and text stay. */
export async function softDeleteChapter(driver: StoryDbDriver, chapterId: string, now: number): Promise<void> {
  await driver.transaction(async () => {
    const position = await livePosition(driver, chapterId)
    await driver.run('UPDATE chapters SET deleted_at = ?, position = -1 WHERE id = ?', [now, chapterId])
    await closeGapAfter(driver, position)
    await touch(driver, now)
  })
}

/** Brings a chapter back from the bin, at the end of the live chapters. */
export async function restoreChapter(driver: StoryDbDriver, chapterId: string, now: number): Promise<void> {
  await driver.transaction(async () => {
    const [binned] = await driver.all(
      'SELECT 1 AS found FROM chapters WHERE id = ? AND deleted_at IS NOT NULL', [chapterId])
    if (!binned) throw new Error('Chapter not found in bin')
    const count = await liveChapterCount(driver)
    await driver.run('UPDATE chapters SET position = ?, deleted_at = NULL WHERE id = ?', [count, chapterId])
    await touch(driver, now)
  })
}

export async function saveChapterPlan(driver: StoryDbDriver, chapterId: string, plan: string | null, now: number): Promise<void> {
  await driver.transaction(async () => {
    await driver.run('UPDATE chapters SET plan = ? WHERE id = ?', [plan, chapterId])
    await touch(driver, now)
  })
}

export async function getChapterPlan(driver: StoryDbDriver, chapterId: string): Promise<string | null> {
  const [row] = await driver.all<{ plan: string | null }>('SELECT plan FROM chapters WHERE id = ?', [chapterId])
  if (!row) throw new Error(`Chapter not found: ${chapterId}`)
  return row.plan
}

export async function chapterTitle(driver: StoryDbDriver, chapterId: string): Promise<string> {
  const [row] = await driver.all<{ title: string }>('SELECT title FROM chapters WHERE id = ?', [chapterId])
  if (!row) throw new Error(`Chapter not found: ${chapterId}`)
  return row.title
}

/** Shifts the live chapters after a place that was just emptied. */
export async function closeGapAfter(driver: StoryDbDriver, position: number): Promise<void> {
  await driver.run('UPDATE chapters SET position = position - 1 WHERE deleted_at IS NULL AND position > ?', [position])
}

async function liveChapterCount(driver: StoryDbDriver): Promise<number> {
  const [row] = await driver.all<{ count: number }>('SELECT COUNT(*) AS count FROM chapters WHERE deleted_at IS NULL')
  if (!row) throw new Error('Count query failed')
  return row.count
}

async function livePosition(driver: StoryDbDriver, chapterId: string): Promise<number> {
  const [row] = await driver.all<{ position: number }>(
    'SELECT position FROM chapters WHERE id = ? AND deleted_at IS NULL', [chapterId])
  if (!row) throw new Error('Chapter not found')
  return row.position
}
