// The story row: title, phase, targets and the JSON settings of the whole story.

import { normalizeStatus, type StoryStatus } from '@library/model/statuses'
import type { StoryDbDriver } from './driver'
import { jsonOrNull } from './sql-lists'

export interface StoryRow {
  title: string
  phase: StoryStatus
  created_at: number
  updated_at: number
  target_wordcount?: number
  page_size?: string
  chapter_numbering: string | null
  /** Absent when never set; null when set to null. */
  book_meta?: unknown
  encryption?: unknown
  paragraph_style?: unknown
}

export interface StoryPatch {
  title?: string
  /** Written as given; reading normalises it. */
  phase?: string
  target_wordcount?: number | null
  page_size?: string | null
  chapter_numbering?: string | null
  book_meta?: unknown
  paragraph_style?: unknown
  encryption?: unknown
}

/** The story row as stored: JSON members as text, unset members as NULL. */
export interface StoredStoryRow {
  title: string
  phase: string
  created_at: number
  updated_at: number
  target_wordcount: number | null
  page_size: string | null
  chapter_numbering: string | null
  book_meta: string | null
  encryption: string | null
  paragraph_style: string | null
}

/** The columns of `StoredStoryRow`, for statements that read the story row with something else. */
export const STORY_COLUMNS = `title, phase, created_at, updated_at, target_wordcount, page_size, chapter_numbering, book_meta,
  encryption, paragraph_style`

const isPlainObject = (value: unknown) => typeof value === 'object' && value !== null && !Array.isArray(value)

export async function getStory(driver: StoryDbDriver): Promise<StoryRow> {
  const [row] = await driver.all<StoredStoryRow>(`SELECT ${STORY_COLUMNS} FROM story WHERE id = 1`)
  return storyFromRow(row)
}

/** The story row as read: JSON members parsed, unset members left out. */
export function storyFromRow(row: StoredStoryRow | undefined): StoryRow {
  if (!row) throw new Error('Story not found')
  const story: StoryRow = {
    title: row.title,
    phase: normalizeStatus(row.phase),
    created_at: row.created_at,
    updated_at: row.updated_at,
    chapter_numbering: row.chapter_numbering,
  }
  if (row.target_wordcount !== null) story.target_wordcount = row.target_wordcount
  if (row.page_size !== null) story.page_size = row.page_size
  if (row.book_meta !== null) story.book_meta = JSON.parse(row.book_meta)
  if (row.encryption !== null) story.encryption = JSON.parse(row.encryption)
  if (row.paragraph_style !== null && row.paragraph_style !== '') story.paragraph_style = JSON.parse(row.paragraph_style)
  return story
}

/** Members absent from the patch (or undefined) keep their value; nothing is validated here. */
export async function updateStory(driver: StoryDbDriver, patch: StoryPatch, now: number): Promise<void> {
  const current = await getStory(driver)
  const pick = <K extends keyof StoryPatch & keyof StoryRow>(key: K) =>
    (patch[key] !== undefined ? patch[key] : current[key])
  const paragraphStyle = pick('paragraph_style')
  await driver.run(
    `UPDATE story SET title = ?, phase = ?, target_wordcount = ?, page_size = ?, chapter_numbering = ?,
      book_meta = ?, encryption = ?, paragraph_style = ?, updated_at = ? WHERE id = 1`,
    [
      patch.title ?? current.title,
      patch.phase ?? current.phase,
      pick('target_wordcount') ?? null,
      pick('page_size') ?? null,
      pick('chapter_numbering') ?? null,
      jsonOrNull(pick('book_meta')),
      jsonOrNull(pick('encryption')),
      isPlainObject(paragraphStyle) ? JSON.stringify(paragraphStyle) : null,
      now,
    ])
}

/** Marks the story as changed: every change of its text or shape ends with this. */
export async function touch(driver: StoryDbDriver, now: number): Promise<void> {
  await driver.run('UPDATE story SET updated_at = ? WHERE id = 1', [now])
}

export async function storyPhase(driver: StoryDbDriver): Promise<StoryStatus> {
  const [row] = await driver.all<{ phase: string }>('SELECT phase FROM story WHERE id = 1')
  if (!row) throw new Error('Story not found')
  return normalizeStatus(row.phase)
}
