// The local story service's rows as the records the rest of the front end reads, the same shape the web
// service answers for account stories.

import type { FullStoryRecord, SegmentRecord, StoryRecord } from '@shell/api'
import type { StoryEncryption } from '@library/model'
import { LOCAL_WORKSPACE } from '@shell/session/workspace'
import type { PlanFields } from '../storage/chapter-plan'

export interface StorySummary {
  id: string
  title: string
  status: string
  created_at: number
  updated_at: number
  target_wordcount?: number
  page_size?: string
  chapter_numbering?: string | null
  book_meta?: unknown
  paragraph_style?: unknown
  encryption?: unknown
}

export interface SegmentSummary extends PlanFields {
  id: string
  kind: string
  title: string
  word_count: number
  proofed_blocks: number
  touched_blocks: number
  total_blocks: number
}

export interface StoryDetail extends StorySummary {
  segment_order: string[]
  segments: SegmentSummary[]
  deleted: (SegmentSummary & { deleted_at: number })[]
}

export function toStoryRecord(story: StorySummary, segmentOrder: string[] = []): StoryRecord {
  const record: StoryRecord = {
    id: story.id,
    owner_uid: LOCAL_WORKSPACE,
    title: story.title,
    status: story.status,
    segment_order: segmentOrder,
    target_wordcount: story.target_wordcount ?? 0,
    chapter_numbering: story.chapter_numbering ?? null,
    book_meta: story.book_meta ?? null,
    created_at: story.created_at,
    updated_at: story.updated_at,
    encryption: (story.encryption ?? null) as StoryEncryption | null,
    shared_uids: [],
    share_token: null,
  }
  if (story.page_size !== undefined) record.page_size = story.page_size
  if (story.paragraph_style !== undefined) record.paragraph_style = story.paragraph_style as Record<string, unknown>
  return record
}

export function toSegmentRecord(segment: SegmentSummary, time: number): SegmentRecord {
  const record: SegmentRecord = {
    id: segment.id,
    kind: segment.kind,
    title: segment.title,
    word_count: segment.word_count,
    proofed_blocks: segment.proofed_blocks,
    touched_blocks: segment.touched_blocks,
    total_blocks: segment.total_blocks,
    created_at: time,
    updated_at: time,
  }
  for (const field of ['synopsis', 'notes', 'meta', 'color'] as const) {
    if (segment[field] !== undefined) (record as unknown as Record<string, unknown>)[field] = segment[field]
  }
  return record
}

export function toFullStoryRecord(story: StoryDetail): FullStoryRecord {
  return {
    ...toStoryRecord(story, story.segment_order),
    segments: story.segments.map((segment) => toSegmentRecord(segment, story.updated_at)),
    deleted: story.deleted.map((segment) => ({ ...toSegmentRecord(segment, story.updated_at), deleted_at: segment.deleted_at })),
  }
}
