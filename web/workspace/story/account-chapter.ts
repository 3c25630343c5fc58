// Which text an account chapter opens with. A save the server has not taken yet is newer than the server's
// copy: the chapter opens with it (after trying to send it), so the author goes on from the text they wrote
// and no later save replaces it unseen.

import { isNetworkError, type ChapterHead } from '@library/drafts/draft-cache'
import type { PackWorkingStore } from '@library/services/pack-working-store'
import type { StoryDrafts } from './use-story-drafts'

export interface AccountChapterSources {
  store: PackWorkingStore
  drafts: Pick<StoryDrafts, 'queuedPack' | 'segmentFallback'>
  fetchChapterPack(chapterId: string): Promise<ChapterHead>
  /** Sends the offline queue; settles whatever its outcome. */
  replay(): Promise<unknown>
}

/** Where the opened text came from: the server, the queue of unsent saves, or (offline) the draft cache. */
export type ChapterSource = 'server' | 'queue' | 'cache'

/** Loads the chapter's latest text into the working store; answers the pack loaded and where it came from. */
export async function loadAccountChapter(
  chapterId: string, sources: AccountChapterSources,
): Promise<{ from: ChapterSource, entry: ChapterHead }> {
  const { store, drafts } = sources
  if (await drafts.queuedPack(chapterId)) {
    await sources.replay()
    const queued = await drafts.queuedPack(chapterId)
    if (queued) {
      await store.loadChapter(chapterId, queued.pack)
      return { from: 'queue', entry: queued }
    }
  }
  try {
    const fetched = await sources.fetchChapterPack(chapterId)
    await store.loadChapter(chapterId, fetched.pack)
    return { from: 'server', entry: fetched }
  } catch (error) {
    const cached = isNetworkError(error) ? await drafts.segmentFallback(chapterId) : null
    if (!cached) throw error
    await store.loadChapter(chapterId, cached.pack)
    return { from: 'cache', entry: cached }
  }
}
