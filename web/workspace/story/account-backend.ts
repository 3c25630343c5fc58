// Where an account story's chapters are read and stored: a working store of the chapter packs (and the cut bin),
// the web service, and the draft cache's offline queue when the service cannot be reached.

import {
  countWords, mergeChapterConflict, newChapterPack, normalizeStatus, packHead, packWordCount, type ChapterPack, type ManuscriptDoc,
  type StoryStatus,
} from '@library/model'
import { isNetworkError } from '@library/drafts/draft-cache'
import { createPackWorkingStore, type PackWorkingStore } from '@library/services/pack-working-store'
import { storyApi } from '@library/services/story-api'
import { SqlJsDriver } from '@library/storage/sql-js-driver'
import { loadSqlJs } from '@library/storage/sql-js-loader'
import type { FullStoryRecord } from '@shell/api'
import { packFirstBlock } from '@workspace/plan/use-story-plan'
import { accountPassRecorder } from '@workspace/proofreading/pass-recorders'
import { loadAccountChapter } from './account-chapter'
import { accountChapterSaver, type AccountSaverParts } from './savers'
import type { StoryBackend, StoryBackendSession } from './story-backend'
import type { WriteWhen } from './record-writes'
import type { ReplayOutcome, StoryDrafts } from './use-story-drafts'

export interface AccountBackendSession extends StoryBackendSession {
  drafts: StoryDrafts
  /** The session's replay of the offline queue, with its handling of the outcome. */
  replay(options?: { reloadOnConflict?: boolean }): Promise<ReplayOutcome>
  /** The open chapter's comments are read from the service once its text is. */
  loadComments(chapterId: string): void
}

export function accountBackend(session: AccountBackendSession) {
  const { uid, storyId, drafts } = session
  let store: PackWorkingStore | null = null
  let storyPackLoaded = false
  /** Per chapter, the last pack the server is known to hold: what the working store goes back to after a failed save. */
  const acceptedPacks = new Map<string, ChapterPack>()

  function workingStore(): PackWorkingStore {
    store ??= createPackWorkingStore({
      openDb: async () => {
        const database = new (await loadSqlJs()).Database()
        return { driver: new SqlJsDriver(database), close: () => database.close() }
      },
    })
    return store
  }

  /** The story's cut bin into the working store, unless it is there already; true when it is. */
  async function loadCutBin(): Promise<boolean> {
    if (storyPackLoaded) return true
    try {
      const { pack } = await storyApi.fetchStoryPack(uid, storyId)
      await workingStore().loadStoryPack(pack)
      storyPackLoaded = true
    } catch (error) {
      console.warn('story pack: initial load failed (offline?)', error)
    }
    return storyPackLoaded
  }

  async function loadStoryPack(status: StoryStatus): Promise<void> {
    await loadCutBin()
    await workingStore().setPhase(status).catch((error) => console.warn('story pack: phase not set', error))
  }

  function cacheSegment(chapterId: string, entry: { pack: ChapterPack, manifestId: string, counter: number }, when: WriteWhen = 'now') {
    acceptedPacks.set(chapterId, entry.pack)
    return drafts.cacheSegment(chapterId, entry, when)
  }

  const saverParts: AccountSaverParts = {
    packs: {
      store: workingStore,
      cutBinLoaded: () => storyPackLoaded,
      loadCutBin,
      // The server holds it now: the page need not wait for the offline copy to be stored.
      accepted: (chapterId, entry) => cacheSegment(chapterId, entry, 'background'),
      async rollback(chapterId) {
        const accepted = acceptedPacks.get(chapterId)
        await workingStore().evictChapter(chapterId)
        if (accepted) await workingStore().loadChapter(chapterId, accepted)
      },
    },
    service: {
      saveChapterPack: (chapterId, payload) => storyApi.saveChapterPack(uid, storyId, chapterId, payload),
      saveStoryPack: (payload) => storyApi.saveStoryPack(uid, storyId, payload),
      fetchStoryPack: () => storyApi.fetchStoryPack(uid, storyId),
    },
    queue: {
      queueSave: drafts.queueSave,
      queueStoryPackSave: drafts.queueStoryPackSave,
      hasPendingSave: drafts.hasPendingSave,
      replay: () => session.replay(),
      lastReplayFailure: drafts.lastReplayFailure,
    },
    reportError: () => session.setSaveState('error'),
  }

  const backend: StoryBackend = {
    guest: false,

    async fetchStory() {
      try {
        const story = await storyApi.fetchStory(uid, storyId)
        await drafts.cacheStory(story)
        return story
      } catch (error) {
        if (!isNetworkError(error)) throw error
        const cached = await drafts.loadFallback() as FullStoryRecord | null
        if (!cached) throw error
        return cached
      }
    },

    async prepare(story) {
      await loadStoryPack(normalizeStatus(story.status))
      void drafts.prefetchMissing(story.segment_order ?? [], (id) => storyApi.fetchChapterPack(uid, storyId, id))
      // Saves left from an earlier visit go first, so the chapter opens with what the server then holds.
      if (drafts.hasPending.value) await session.replay()
    },

    async readChapter(chapterId) {
      const { from, entry } = await loadAccountChapter(chapterId, {
        store: workingStore(),
        drafts,
        fetchChapterPack: (id) => storyApi.fetchChapterPack(uid, storyId, id),
        replay: () => session.replay({ reloadOnConflict: false }),
      })
      // Kept for reading offline once the page has shown the chapter.
      if (from === 'server') void cacheSegment(chapterId, entry, 'background')
      if (from === 'cache') acceptedPacks.set(chapterId, entry.pack)
      if (from !== 'cache') session.loadComments(chapterId)
      return workingStore().getChapterDoc(chapterId)
    },

    saver: (chapterId) => accountChapterSaver(chapterId, saverParts),

    async preserveConflict(chapterId, doc: ManuscriptDoc) {
      const now = Date.now()
      const server = await storyApi.fetchChapterPack(uid, storyId, chapterId)
      const local = newChapterPack(await session.lock.sealChapter(doc), countWords(doc), session.story()?.status ?? 'drafting', now)
      const merged = mergeChapterConflict(server.pack, local, now)
      const answer = await storyApi.saveChapterPack(uid, storyId, chapterId, {
        pack: merged, base: { manifestId: server.manifestId, counter: server.counter }, word_count: packWordCount(merged),
      })
      if (!answer.ok) return false
      await cacheSegment(chapterId, { pack: merged, manifestId: answer.manifestId, counter: answer.counter })
      return true
    },

    forgetChapter: (chapterId) => workingStore().evictChapter(chapterId),

    async newChapterBase(chapterId) {
      const fetched = await storyApi.fetchChapterPack(uid, storyId, chapterId)
      await workingStore().loadChapter(chapterId, fetched.pack)
      acceptedPacks.set(chapterId, fetched.pack)
      return packHead(fetched.pack)
    },

    firstBlock: async (chapterId) => packFirstBlock((await storyApi.fetchChapterPack(uid, storyId, chapterId)).pack),

    passRecorder: () => accountPassRecorder({
      store: workingStore,
      saveChapterPack: saverParts.service.saveChapterPack,
      hasPendingSave: (chapterId) => drafts.hasPendingSave(chapterId),
      replay: () => session.replay(),
    }),

    cacheSegment,

    async replayQueue() {
      return drafts.replayPending({
        save: (segmentId, payload) => storyApi.saveChapterPack(uid, storyId, segmentId, payload),
        saveStoryPack: (payload) => storyApi.saveStoryPack(uid, storyId, payload),
        fetchChapter: (segmentId) => storyApi.fetchChapterPack(uid, storyId, segmentId),
        fetchStoryPack: () => storyApi.fetchStoryPack(uid, storyId),
      })
    },

    async replaceWorkingStore(status) {
      const old = store
      store = null
      storyPackLoaded = false
      await old?.close().catch(() => undefined)
      await loadStoryPack(status)
    },

    setPhase(status) {
      if (store) void store.setPhase(status).catch(() => undefined)
    },

    async storyChanged(story) {
      await drafts.cacheStory(story)
    },

    // The closed store is kept: a read of the left page still on its way fails on it rather than opening another.
    close: () => workingStore().close(),
  }
  return { ...backend, workingStore, loadCutBin }
}
