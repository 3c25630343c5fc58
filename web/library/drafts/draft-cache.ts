// The draft cache: a signed-in user's last story list and, per story opened on this device, the story, the
// chapter packs seen and the saves not yet accepted, so that stories stay readable and writable offline.

import type { ChapterPack, StoryPack } from '@library/model'
import type { StoryRecord } from '@shell/api'
import { isDesktopHost } from '@shell/ipc'
import { desktopFiles } from '../services/desktop-files'

export const DRAFT_CACHE_VERSION = 2
export const DRAFT_CACHE_FLAG = 'iw-draft-cache'
const BROWSER_PREFIX = 'iw-drafts:'

export interface ChapterHead {
  pack: ChapterPack
  manifestId: string
  counter: number
}

export interface PendingSave {
  segment_id: string
  pack: ChapterPack
  base: { manifestId: string, counter: number }
  word_count: number
  queued_at: number
}

export interface PendingStoryPack {
  pack: StoryPack
  base: { counter: number }
  queued_at: number
}

export interface StoryDraft {
  version: typeof DRAFT_CACHE_VERSION
  cached_at: number
  story: StoryRecord
  contents: Record<string, ChapterHead>
  pending: PendingSave[]
  pending_story_pack: PendingStoryPack | null
}

export interface StoryListCache {
  version: typeof DRAFT_CACHE_VERSION
  cached_at: number
  stories: StoryRecord[]
}

export interface DraftCache {
  readStory(uid: string, storyId: string): Promise<StoryDraft | null>
  writeStory(uid: string, storyId: string, record: StoryDraft): Promise<void>
  readStoryList(uid: string): Promise<StoryListCache | null>
  writeStoryList(uid: string, record: StoryListCache): Promise<void>
}

/** Where the records live: `read` gives the stored text or null; `write` replaces it whole. */
export interface DraftStore {
  read(path: string): Promise<string | null>
  write(path: string, text: string): Promise<void>
}

const LIST_FILE = 'stories'

/** One file name or folder name of a path; anything that could step elsewhere forms no path. */
function isPathComponent(value: string): boolean {
  return value !== '' && value !== '.' && value !== '..' && !value.includes('/') && !value.includes('\\')
}

function listPath(uid: string): string | null {
  return isPathComponent(uid) ? `drafts/${uid}/${LIST_FILE}.json` : null
}

// A story id equal to the list's own name would overwrite the list, so it forms no path either.
function storyPath(uid: string, storyId: string): string | null {
  return isPathComponent(uid) && isPathComponent(storyId) && storyId !== LIST_FILE ? `drafts/${uid}/${storyId}.json` : null
}

/** A record of this version, or null for missing text, text that does not parse and any other version. */
function parseRecord<T>(text: string | null): T | null {
  if (text === null) return null
  let parsed: unknown
  try {
    parsed = JSON.parse(text)
  } catch {
    return null
  }
  const version = (parsed as { version?: unknown } | null)?.version
  return version === DRAFT_CACHE_VERSION ? parsed as T : null
}

export function createDraftCache(store: DraftStore): DraftCache {
  const read = async <T>(path: string | null) => (path === null ? null : parseRecord<T>(await store.read(path)))
  const write = async (path: string | null, record: unknown) => {
    if (path !== null) await store.write(path, JSON.stringify(record))
  }
  return {
    readStory: (uid, storyId) => read<StoryDraft>(storyPath(uid, storyId)),
    writeStory: (uid, storyId, record) => write(storyPath(uid, storyId), record),
    readStoryList: (uid) => read<StoryListCache>(listPath(uid)),
    writeStoryList: (uid, record) => write(listPath(uid), record),
  }
}

/** Text files under the application-data folder; the shell writes each file whole or not at all. */
function desktopStore(): DraftStore {
  const files = desktopFiles()
  return {
    read: async (path) => ((await files.exists(path)) ? files.readTextFile(path) : null),
    write: async (path, text) => {
      await files.mkdir(path.slice(0, path.lastIndexOf('/')), { recursive: true })
      await files.writeTextFile(path, text)
    },
  }
}

function browserStore(storage: Storage): DraftStore {
  return {
    read: async (path) => storage.getItem(BROWSER_PREFIX + path),
    write: async (path, text) => { storage.setItem(BROWSER_PREFIX + path, text) },
  }
}

function browserFlagSet(): boolean {
  try {
    return typeof window !== 'undefined' && window.localStorage.getItem(DRAFT_CACHE_FLAG) === '1'
  } catch {
    return false
  }
}

let opening: Promise<DraftCache | null> | undefined

/** The page's draft cache, chosen on the first call: story files' folder on the desktop, a flagged browser's storage, or none. */
export function getDraftCache(): Promise<DraftCache | null> {
  opening ??= (async () => {
    if (isDesktopHost()) return createDraftCache(desktopStore())
    if (browserFlagSet()) return createDraftCache(browserStore(window.localStorage))
    return null
  })()
  return opening
}

function warnUnavailable(error: unknown): void {
  console.warn('draft cache unavailable:', error)
}

/** Keeps the list the web service answered; best effort, never fails. */
export async function cacheStoryList(
  uid: string, stories: StoryRecord[], cache: Promise<DraftCache | null> | DraftCache | null = getDraftCache(),
): Promise<void> {
  try {
    const draftCache = await cache
    if (!draftCache || !uid) return
    await draftCache.writeStoryList(uid, { version: DRAFT_CACHE_VERSION, cached_at: Date.now(), stories })
  } catch (error) {
    warnUnavailable(error)
  }
}

export async function readCachedStoryList(
  uid: string, cache: Promise<DraftCache | null> | DraftCache | null = getDraftCache(),
): Promise<StoryListCache | null> {
  try {
    const draftCache = await cache
    if (!draftCache || !uid) return null
    return await draftCache.readStoryList(uid)
  } catch {
    return null
  }
}

export type StorySyncState = 'pending' | 'complete' | 'partial'

/** How much of the story this device holds: saves waiting, every chapter, or some. Null when nothing is cached. */
export async function storySyncState(
  uid: string, story: Pick<StoryRecord, 'id' | 'segment_order'>,
  cache: Promise<DraftCache | null> | DraftCache | null = getDraftCache(),
): Promise<StorySyncState | null> {
  try {
    const draftCache = await cache
    if (!draftCache || !uid) return null
    const draft = await draftCache.readStory(uid, story.id)
    if (!draft) return null
    if (draft.pending.length > 0 || draft.pending_story_pack) return 'pending'
    const order = story.segment_order ?? []
    return order.length > 0 && order.every((id) => Object.hasOwn(draft.contents, id)) ? 'complete' : 'partial'
  } catch {
    return null
  }
}

/** The newest save of a chapter replaces any older one and moves to the end. */
export function coalescePending(pending: readonly PendingSave[], entry: PendingSave): PendingSave[] {
  return [...pending.filter((other) => other.segment_id !== entry.segment_id), entry]
}

/** A request that got no answer: a thrown object with neither `statusCode` nor `status`. */
export function isNetworkError(value: unknown): boolean {
  if (typeof value !== 'object' || value === null) return false
  const { statusCode, status } = value as { statusCode?: unknown, status?: unknown }
  return statusCode === undefined && status === undefined
}
