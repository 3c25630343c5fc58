// The writing page's view of the draft cache for one account story: the story and the chapter packs it has
// seen (so the story opens without the network), the saves the server has not accepted yet, and their replay.

import { ref } from 'vue'
import { keepUnseenText, mergeChapterConflict, mergeStoryPacks, packHead, packWordCount, type ChapterPack, type StoryPack } from '@library/model'
import {
  DRAFT_CACHE_VERSION, coalescePending, getDraftCache,
  type ChapterHead, type DraftCache, type PendingSave, type StoryDraft,
} from '@library/drafts/draft-cache'
import type { StoryRecord } from '@shell/api'
import { KeyedQueues } from '@shell/serial-queue'
import { recordWrites, type RecordWrites, type WriteWhen } from './record-writes'

export type ReplayOutcome = 'drained' | 'still-offline' | 'conflict' | 'conflicts-preserved' | 'cuts-merged'

type Head = { manifestId: string, counter: number }
type SaveAnswer<T> = ({ ok: true } & Partial<T>) | { ok: false, conflict?: unknown }

export interface ReplayCalls {
  save(segmentId: string, payload: { pack: ChapterPack, base: Head, word_count: number }): Promise<SaveAnswer<Head>>
  saveStoryPack(payload: { pack: StoryPack, base: { counter: number } }): Promise<SaveAnswer<{ counter: number }>>
  fetchChapter(segmentId: string): Promise<ChapterHead>
  fetchStoryPack(): Promise<{ pack: StoryPack | null, counter: number }>
}

function warn(error: unknown): void {
  console.warn('draft cache unavailable:', error)
}

/** A thrown send: the network is gone (or the server failed); everything replayed so far is recorded. */
class StillOffline extends Error {
  constructor(readonly failure: unknown) {
    super('replay stopped')
  }
}

type Held = { cache: DraftCache, record: StoryDraft | null, writes: RecordWrites }
type SharedRecord = { reading: Promise<Held>, holders: number }

/**
 * Each story's record as the pages of this window work on it. Pages of one story that overlap (one left while its
 * fetches or saves still run, the next one opened) share one copy, so neither writes the other's changes away. Once
 * no page or task holds it, it is dropped, and the next page reads the stored record again.
 */
const sharedRecords = new WeakMap<DraftCache, Map<string, SharedRecord>>()

/** One replay at a time per story, whichever of its pages starts it: a queued save is sent once. */
const replayLanes = new KeyedQueues()

const storyKey = (uid: string, storyId: string) => JSON.stringify([uid, storyId])

/** Reads the story's record, with the one lane its writes take. */
async function readShared(cache: DraftCache, uid: string, storyId: string, now: () => number): Promise<Held> {
  const held: Held = {
    cache,
    record: await cache.readStory(uid, storyId),
    writes: recordWrites(async () => {
      const record = held.record!
      record.cached_at = now()
      await cache.writeStory(uid, storyId, record)
    }),
  }
  return held
}

type Hold = { held: Promise<Held>, release(): void }

/** The story's shared record (read now when no one holds it), held until `release` is called. */
function holdSharedRecord(cache: DraftCache, uid: string, storyId: string, now: () => number): Hold {
  let records = sharedRecords.get(cache)
  if (!records) sharedRecords.set(cache, records = new Map())
  const key = storyKey(uid, storyId)
  const shared = records.get(key) ?? { reading: readShared(cache, uid, storyId, now), holders: 0 }
  records.set(key, shared)
  shared.holders += 1
  let released = false
  return {
    held: shared.reading,
    release() {
      if (released) return
      released = true
      shared.holders -= 1
      if (shared.holders === 0) records.delete(key)
    },
  }
}

export function useStoryDrafts(
  uid: string, storyId: string, cacheSource: () => Promise<DraftCache | null> = getDraftCache, now: () => number = Date.now,
) {
  const offline = ref(false)
  const hasPending = ref(false)
  /** What stopped the last replay that answered "still-offline" (a lost connection or a refusal); null otherwise. */
  let lastFailure: unknown = null
  /** The page keeps the shared record from its first use until it is left. */
  let pageHold: Hold | null = null
  let left = false

  /**
   * Stores the record as it stands. A background write is not waited for: it keeps the record held until it is
   * stored, so that a page opened meanwhile works on this copy rather than on an older one read from storage.
   */
  function write(held: Held, when: WriteWhen = 'now'): Promise<void> {
    const record = held.record!
    hasPending.value = record.pending.length > 0 || record.pending_story_pack !== null
    if (when === 'now') return held.writes.request('now')
    const keep = holdSharedRecord(held.cache, uid, storyId, now)
    void held.writes.request('background').catch(warn).finally(keep.release)
    return Promise.resolve()
  }

  /** Runs `task` with the cache and the story's record (null when none is stored); a failure is logged and answers the neutral value. */
  async function withHeld<T>(neutral: T, task: (held: Held) => Promise<T>): Promise<T> {
    let hold: Hold | null = null
    try {
      const cache = uid ? await cacheSource() : null
      if (!cache) return neutral
      if (!left) pageHold ??= holdSharedRecord(cache, uid, storyId, now)
      hold = holdSharedRecord(cache, uid, storyId, now)
      return await task(await hold.held)
    } catch (error) {
      warn(error)
      return neutral
    } finally {
      hold?.release()
    }
  }

  /** Runs `task` with the story's record; answers the neutral value when none is stored. */
  const withRecord = <T>(neutral: T, task: (held: Held & { record: StoryDraft }) => Promise<T>): Promise<T> =>
    withHeld(neutral, async (held) => (held.record ? task(held as Held & { record: StoryDraft }) : neutral))

  /** The page is left: it stops fetching chapters for the offline copy, and no longer keeps the record in memory. */
  function leave(): void {
    left = true
    pageHold?.release()
    pageHold = null
  }

  /** The app is about to end: a copy still waiting to be written in the background is stored now. */
  const storeWaitingWrites = () => withHeld(undefined, (held) => held.writes.storeWaiting())

  /** Background writes wait until the answer is called: the page is opening the story or a chapter. */
  function holdBackgroundWrites(): () => void {
    let release: (() => void) | null = null
    let released = false
    void withHeld(undefined, async (held) => {
      if (!released) release = held.writes.hold()
    })
    return () => {
      released = true
      release?.()
    }
  }

  // An existing record is changed in place: a replay working on it meanwhile keeps the same one. The story is the
  // server's: it is written in the background.
  const cacheStory = (story: StoryRecord) => withHeld(undefined, async (held) => {
    if (held.record) held.record.story = story
    else held.record = { version: DRAFT_CACHE_VERSION, cached_at: now(), story, contents: {}, pending: [], pending_story_pack: null }
    await write(held, 'background')
  })

  /** Keeps a pack the server holds; `background` when the page need not wait for it to be stored. */
  const cacheSegment = (segmentId: string, entry: ChapterHead, when: WriteWhen = 'now') => withRecord(undefined, async (held) => {
    held.record.contents[segmentId] = entry
    await write(held, when)
  })

  const loadFallback = () => withRecord<StoryRecord | null>(null, async ({ record }) => {
    offline.value = true
    return record.story
  })

  const segmentFallback = (segmentId: string) => withRecord<ChapterHead | null>(null, async ({ record }) => {
    const pending = record.pending.find((entry) => entry.segment_id === segmentId)
    const cached = record.contents[segmentId] ?? null
    if (pending || cached) offline.value = true
    if (pending) return { pack: pending.pack, ...packHead(pending.pack) }
    return cached
  })

  /** The chapter's queued save, as the pack to open it with; null when none waits. Unlike the fallback, not offline. */
  const queuedPack = (segmentId: string) => withRecord<ChapterHead | null>(null, async ({ record }) => {
    const pending = record.pending.find((entry) => entry.segment_id === segmentId)
    return pending ? { pack: pending.pack, ...packHead(pending.pack) } : null
  })

  /** True when a save of the chapter waits in the queue (known once the record has been read). */
  async function hasPendingSave(segmentId: string): Promise<boolean> {
    return withRecord(false, async ({ record }) => record.pending.some((entry) => entry.segment_id === segmentId))
  }

  const queueSave = (segmentId: string, { pack, base, word_count }: { pack: ChapterPack, base: Head, word_count: number }) =>
    withRecord(false, async (held) => {
      const earlier = held.record.pending.find((entry) => entry.segment_id === segmentId)
      // The queued text may be one the author never saw (the chapter was opened from the server meanwhile).
      const kept = earlier ? keepUnseenText(pack, earlier.pack, now()) : pack
      const entry: PendingSave = { segment_id: segmentId, pack: kept, base: earlier?.base ?? base, word_count, queued_at: now() }
      held.record.pending = coalescePending(held.record.pending, entry)
      held.record.contents[segmentId] = { pack: kept, ...packHead(kept) }
      offline.value = true
      await write(held)
      return true
    })

  const queueStoryPackSave = ({ pack, base }: { pack: StoryPack, base: { counter: number } }) =>
    withRecord(false, async (held) => {
      held.record.pending_story_pack = { pack, base, queued_at: now() }
      offline.value = true
      await write(held)
      return true
    })

  const prefetchMissing = (segmentIds: readonly string[], fetch: (segmentId: string) => Promise<ChapterHead>) =>
    withRecord(undefined, async (held) => {
      for (const segmentId of segmentIds) {
        if (left) return
        const { record } = held
        if (record.contents[segmentId] || record.pending.some((entry) => entry.segment_id === segmentId)) continue
        record.contents[segmentId] = await fetch(segmentId)
        await write(held, 'background')
      }
    })

  /** One pass over the queue. Entries are removed by identity: a newer save queued meanwhile stays queued. */
  async function replayOnce(calls: ReplayCalls): Promise<ReplayOutcome> {
    lastFailure = null
    return withRecord<ReplayOutcome>('drained', async (held) => {
      const { record } = held
      if (record.pending.length === 0 && !record.pending_story_pack) {
        offline.value = false
        return 'drained'
      }
      const send = async <T>(step: () => Promise<T>): Promise<T> => {
        try {
          return await step()
        } catch (error) {
          throw new StillOffline(error)
        }
      }
      const settle = (entry: PendingSave, head: Head, pack: ChapterPack, merged: boolean) => {
        record.pending = record.pending.filter((other) => other !== entry)
        const newer = record.pending.find((other) => other.segment_id === entry.segment_id)
        // A save queued while this one was on its way was built on it: it now goes against the head the server gave.
        // After a conflict that head holds another device's text the newer save never saw: it joins as a copy.
        if (newer) {
          newer.base = head
          if (merged) newer.pack = mergeChapterConflict(pack, newer.pack, now())
        } else {
          record.contents[entry.segment_id] = { pack, ...head }
        }
      }
      let preserved = false
      let cutsMerged = false
      try {
        for (const entry of [...record.pending]) {
          const answer = await send(() => calls.save(entry.segment_id, { pack: entry.pack, base: entry.base, word_count: entry.word_count }))
          if (answer.ok) {
            settle(entry, { manifestId: answer.manifestId ?? entry.base.manifestId, counter: answer.counter ?? entry.base.counter }, entry.pack, false)
            continue
          }
          const server = await send(() => calls.fetchChapter(entry.segment_id))
          const merged = mergeChapterConflict(server.pack, entry.pack, now())
          const serverHead = { manifestId: server.manifestId, counter: server.counter }
          const again = await send(() => calls.save(entry.segment_id, { pack: merged, base: serverHead, word_count: packWordCount(merged) }))
          if (!again.ok) {
            await write(held)
            return 'conflict'
          }
          settle(entry, { manifestId: again.manifestId ?? serverHead.manifestId, counter: again.counter ?? serverHead.counter }, merged, true)
          preserved = true
        }
        const queued = record.pending_story_pack
        if (queued) {
          const answer = await send(() => calls.saveStoryPack({ pack: queued.pack, base: queued.base }))
          let accepted: number
          if (answer.ok) {
            accepted = answer.counter ?? queued.pack.counter
          } else {
            const server = await send(() => calls.fetchStoryPack())
            const merged = { ...mergeStoryPacks(server.pack, queued.pack), counter: server.counter + 1 }
            const again = await send(() => calls.saveStoryPack({ pack: merged, base: { counter: server.counter } }))
            if (!again.ok) {
              await write(held)
              return 'conflict'
            }
            accepted = again.counter ?? merged.counter
            cutsMerged = true
          }
          const newer = record.pending_story_pack
          if (newer === queued) record.pending_story_pack = null
          else if (newer) record.pending_story_pack = { ...newer, pack: { ...newer.pack, counter: accepted + 1 }, base: { counter: accepted } }
        }
      } catch (error) {
        if (!(error instanceof StillOffline)) throw error
        lastFailure = error.failure
        await write(held)
        return 'still-offline'
      }
      offline.value = false
      await write(held)
      if (preserved) return 'conflicts-preserved'
      return cutsMerged ? 'cuts-merged' : 'drained'
    })
  }

  let waiting: Promise<ReplayOutcome> | null = null

  /**
   * Replays the queue. One replay works on it at a time: a trigger during a replay runs one more pass after
   * it (triggers before that pass starts share it), so a save queued meanwhile is sent too and none twice.
   */
  function replayPending(calls: ReplayCalls): Promise<ReplayOutcome> {
    if (waiting) return waiting
    const pass = replayLanes.run(storyKey(uid, storyId), () => {
      waiting = null
      return replayOnce(calls)
    })
    waiting = pass
    return pass
  }

  return {
    offline, hasPending, cacheStory, cacheSegment, loadFallback, segmentFallback, queuedPack, hasPendingSave, queueSave,
    queueStoryPackSave, prefetchMissing, replayPending, lastReplayFailure: () => lastFailure, leave, holdBackgroundWrites,
    storeWaitingWrites,
  }
}

export type StoryDrafts = ReturnType<typeof useStoryDrafts>
