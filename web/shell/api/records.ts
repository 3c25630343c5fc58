// The records that travel over the web API, as far as the client names them. The client passes them as JSON
// without looking inside; the pages and services that own each record read and validate it.
import type { ChapterPack, DictionaryData, SealedEnvelope, StoryEncryption, StoryPack } from '@library/model'

export type { ChapterPack, DictionaryRecord, StoryBundle, StoryPack } from '@library/model'

export interface ProfileContact {
  author?: string
  address?: string
  phone?: string
  email?: string
}

export interface ProfileRecord {
  display_name?: string
  description?: string
  image_url?: string
  genres?: string[]
  friends?: string[]
  default_page_size?: string
  default_paragraph_style?: Record<string, unknown>
  /** Only ever present in the signed-in user's own profile. */
  contact?: ProfileContact
}

export interface SegmentRecord {
  id: string
  kind: string
  title: string
  word_count: number
  proofed_blocks: number
  touched_blocks: number
  total_blocks: number
  synopsis?: unknown
  notes?: unknown
  meta?: Record<string, string> | null
  color?: string | null
  created_at: number
  updated_at: number
  deleted_at?: number
}

export interface StoryRecord {
  id: string
  owner_uid: string
  title: string
  status: string
  segment_order: string[]
  target_wordcount?: number
  page_size?: string
  chapter_numbering?: unknown
  book_meta?: unknown
  paragraph_style?: Record<string, unknown>
  created_at: number
  updated_at: number
  encryption: StoryEncryption | null
  shared_uids?: string[]
  share_token: string | null
  dictionary_ids?: string[]
}

export interface FullStoryRecord extends StoryRecord {
  segments: SegmentRecord[]
  deleted: SegmentRecord[]
}

/** The story fields a metadata save may change (last write wins). */
export type StoryMetaPatch = Partial<Pick<StoryRecord,
  'title' | 'status' | 'target_wordcount' | 'page_size' | 'chapter_numbering' | 'book_meta' | 'paragraph_style'>>

/** The chapter fields a metadata save may change. */
export type SegmentMetaPatch = Partial<Pick<SegmentRecord, 'title' | 'synopsis' | 'notes' | 'meta' | 'color'>>

export interface NotificationRecord {
  id: string
  type: string
  created_at?: number
  [field: string]: unknown
}

type CommentText = string | SealedEnvelope

export interface CommentReply {
  author_uid: string
  body: CommentText
  created_at: number
}

export interface CommentRecord {
  id: string
  segment_id: string
  body: CommentText
  quote: CommentText
  author_uid: string
  created_at: number
  resolved: boolean
  replies: CommentReply[]
}

export interface NewComment {
  id: string
  segment_id: string
  body: CommentText
  quote: CommentText
}

/** Exactly one change per share request. */
export type ShareChange = { add_uid: string } | { remove_uid: string } | { link: 'enable' | 'rotate' | 'disable' }

export interface SharingState {
  shared_uids: string[]
  share_token: string | null
}

export interface SharedStoryEntry {
  id: string
  title: string
  owner_name: string
}

export interface SharedStoryRecord extends Partial<StoryRecord> {
  owner_uid: string
  owner_name: string
  title: string
  segments: SegmentRecord[]
}

/** A chapter's pack with the head a save of it goes against. */
export interface ChapterPackHead {
  pack: ChapterPack
  manifestId: string
  counter: number
}

export interface StoryPackState {
  pack: StoryPack | null
  counter: number
}

export interface ChapterPackSave {
  pack: ChapterPack
  base: { manifestId: string, counter: number }
  word_count: number
}

export interface StoryPackSave {
  pack: StoryPack
  base: { counter: number }
}

export interface DictionaryChange {
  base: number
  name?: string
  data?: DictionaryData | SealedEnvelope
  encryption?: Record<string, unknown> | null
}

/**
 * The answer to an optimistic content save: the new base, or the conflict that an out-of-date base met.
 * A conflict is a result, never a thrown error.
 */
export type SaveResult<Head> = ({ ok: true } & Head) | { ok: false, conflict: unknown }

export interface FeedbackReport {
  type: 'bug' | 'feature'
  title: string
  body: string
  appVersion: string
  platform: string
}

export interface ReleaseAsset {
  name: string
  size: number
  download: string
}

export interface ReleaseRecord {
  version: string
  name: string
  published_at: string | number | null
  notes: string
  assets: ReleaseAsset[]
}
