// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { DRAFT_CACHE_VERSION, createDraftCache, type ChapterHead } from '@library/drafts/draft-cache'
import type { ChapterPack } from '@library/model'
import type { StoryRecord } from '@shell/api'
import { TYPING_BOUND_MS, recordWrites } from './record-writes'
import { useStoryDrafts } from './use-story-drafts'

/** A record whose writes store a copy of its value; each write waits until `finish` lets it end. */
function fixture({ failing = false } = {}) {
  const state = { value: 0 }
  const stored: number[] = []
  const unfinished: Array<() => void> = []
  const waits = new Set<() => void>()
  const writes = recordWrites(async () => {
    const value = state.value
    await new Promise<void>((resolve) => unfinished.push(resolve))
    if (failing) throw new Error('disk full')
    stored.push(value)
  }, (run) => {
    waits.add(run)
    return () => waits.delete(run)
  })
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
  /** Lets every write begun so far end. */
  const finish = async () => {
    while (unfinished.length > 0) {
      unfinished.shift()!()
      await settle()
    }
  }
  /** Ends every wait under way: the page was quiet and painted. */
  const paint = async () => {
    const ended = [...waits]
    waits.clear()
    ended.forEach((run) => run())
    await settle()
  }
  return { state, stored, writes, finish, paint, settle, started: () => unfinished.length, waiting: () => waits.size }
}

describe('recordWrites', () => {
  it('writes changes asked for during a write once after it, as the record then stands', async () => {
    const { state, stored, writes, finish, settle } = fixture()
    state.value = 1
    const first = writes.request('now')
    await settle()
    state.value = 2
    const second = writes.request('now')
    state.value = 3
    const third = writes.request('now')
    await finish()
    await Promise.all([first, second, third])
    expect(stored).toEqual([1, 3])
  })

  it('keeps a background write until the page is quiet and has painted, and a write asked for now takes it along', async () => {
    const { state, stored, writes, finish, paint, settle, started, waiting } = fixture()
    state.value = 1
    const background = writes.request('background')
    await settle()
    // Asked for again before the wait ended: the wait starts over, and one write stores both.
    const again = writes.request('background')
    expect(again).toBe(background)
    expect(waiting()).toBe(1)
    expect(started()).toBe(0)
    await paint()
    expect(started()).toBe(1)
    await finish()
    await background
    expect(stored).toEqual([1])

    state.value = 2
    const later = writes.request('background')
    state.value = 3
    const now = writes.request('now')
    await settle()
    expect(started()).toBe(1)
    await finish()
    await Promise.all([later, now])
    expect(stored).toEqual([1, 3])
  })

  it('holds background writes until every hold is released, but never a write asked for now', async () => {
    const { state, stored, writes, finish, paint, settle, started } = fixture()
    const releaseStory = writes.hold()
    const releaseChapter = writes.hold()
    state.value = 1
    const background = writes.request('background')
    await paint()
    releaseChapter()
    releaseChapter()
    await paint()
    expect(started()).toBe(0)
    releaseStory()
    await paint()
    expect(started()).toBe(1)
    await finish()
    await background

    const releaseAgain = writes.hold()
    state.value = 2
    const queued = writes.request('now')
    await settle()
    expect(started()).toBe(1)
    await finish()
    await queued
    releaseAgain()
    expect(stored).toEqual([1, 2])
  })

  it('stores a write waiting in the background at once when asked to, and writes nothing when none waits', async () => {
    const { state, stored, writes, finish, settle, started, waiting } = fixture()
    await writes.storeWaiting()
    expect(started()).toBe(0)
    state.value = 1
    void writes.request('background')
    await settle()
    expect(waiting()).toBe(1)
    const storing = writes.storeWaiting()
    await settle()
    expect(started()).toBe(1)
    await finish()
    await storing
    expect(stored).toEqual([1])
  })

  it('fails the writes whose askers waited for them, and writes again when asked', async () => {
    const { writes, finish, settle, started } = fixture({ failing: true })
    // Each asker's check is in place before the write fails, as the page's awaits are.
    const failed = expect(writes.request('now')).rejects.toThrow('disk full')
    const joined = expect(writes.request('now')).rejects.toThrow('disk full')
    await settle()
    await finish()
    await failed
    await joined
    const again = expect(writes.request('now')).rejects.toThrow('disk full')
    await settle()
    expect(started()).toBe(1)
    await finish()
    await again
  })
})

describe('the draft record\'s copy of what the server holds, while the writer types', () => {
  const UID = 'writer-uid'
  const STORY = 'story-1'
  const head = (segmentId: string): ChapterHead => {
    const pack: ChapterPack = {
      format: 'wold-chapter-pack', version: 1, revisions: [], passes: [],
      manifests: [{ id: `${segmentId}-main`, name: 'main', is_active: true, save_counter: 3, created_at: 0, entries: [] }],
    }
    return { pack, manifestId: `${segmentId}-main`, counter: 3 }
  }

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'] })
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  /** A story's record in a draft cache in memory, and the page's drafts of it. */
  async function openRecord() {
    const files = new Map<string, string>()
    const cache = createDraftCache({ read: async (path) => files.get(path) ?? null, write: async (path, text) => { files.set(path, text) } })
    await cache.writeStory(UID, STORY, {
      version: DRAFT_CACHE_VERSION, cached_at: 0, story: { id: STORY } as StoryRecord, contents: {}, pending: [], pending_story_pack: null,
    })
    const drafts = useStoryDrafts(UID, STORY, async () => cache)
    return { drafts, stored: async () => (await cache.readStory(UID, STORY))! }
  }

  /** Keys in the editor every 150 ms, for `ms`. */
  async function typeFor(ms: number) {
    for (let typed = 0; typed < ms; typed += 150) {
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }))
      await vi.advanceTimersByTimeAsync(150)
    }
  }

  it('waits while the writer types and is stored once the typing pauses', async () => {
    const { drafts, stored } = await openRecord()
    await drafts.cacheSegment('s1', head('s1'), 'background')
    await typeFor(10_000)
    expect((await stored()).contents).toEqual({})
    await vi.advanceTimersByTimeAsync(2_000)
    expect((await stored()).contents).toEqual({ s1: head('s1') })
  })

  it('waits no longer than the bound from when it was first asked for, however often it is asked again', async () => {
    const { drafts, stored } = await openRecord()
    await drafts.cacheSegment('s1', head('s1'), 'background')
    await typeFor(TYPING_BOUND_MS / 2)
    // The next save's copy joins the write waiting already, and does not start the bound over.
    await drafts.cacheSegment('s2', head('s2'), 'background')
    await typeFor(TYPING_BOUND_MS / 2 - 1_000)
    expect((await stored()).contents).toEqual({})
    await typeFor(2_500)
    expect((await stored()).contents).toEqual({ s1: head('s1'), s2: head('s2') })
  })

  it('never holds back a save the server has not taken, nor the store asked for when the app ends', async () => {
    const { drafts, stored } = await openRecord()
    await drafts.cacheSegment('s1', head('s1'), 'background')
    await typeFor(1_500)
    const queued = { pack: head('s2').pack, base: { manifestId: 's2-main', counter: 3 }, word_count: 1 }
    expect(await drafts.queueSave('s2', queued)).toBe(true)
    // Stored at once as the writer goes on typing, with the copy that waited taken along.
    const record = await stored()
    expect(record.pending).toEqual([expect.objectContaining({ segment_id: 's2', base: queued.base })])
    expect(Object.keys(record.contents)).toEqual(['s1', 's2'])

    await drafts.cacheSegment('s3', head('s3'), 'background')
    await typeFor(1_500)
    await drafts.storeWaitingWrites()
    expect((await stored()).contents.s3).toEqual(head('s3'))
  })
})
