import { beforeEach, describe, expect, it, vi } from 'vitest'
import { packHead, sealContent, wrapContent, type ChapterPack } from '@library/model'
import { createDraftCache } from '@library/drafts/draft-cache'
import { storyApi } from '@library/services/story-api'
import { useStoryDrafts, type ReplayCalls } from './use-story-drafts'
import { emulatorToken, memoryDraftCache, useStandinService } from './testing/account-road'

vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 })

const session = vi.hoisted(() => ({ user: null as null | { uid: string, getIdToken(): Promise<string> } }))
vi.mock('@shell/session/firebase', () => ({ getClientAuth: () => ({ currentUser: session.user }) }))

const UID = 'writer-uid'

useStandinService()

beforeEach(() => {
  session.user = { uid: UID, getIdToken: async () => emulatorToken(UID) }
})

/** The pack after one save on top of `pack`: one more revision of block "b", the counter one higher. */
async function edited(pack: ChapterPack, text: string): Promise<ChapterPack> {
  const active = pack.manifests.find((manifest) => manifest.is_active)!
  const revNo = pack.revisions.filter((revision) => revision.block_id === 'b').length + 1
  const content = await sealContent(wrapContent({ type: 'paragraph', attrs: { block_id: 'b' }, content: [{ type: 'text', text }] }), null)
  return {
    ...pack,
    manifests: pack.manifests.map((manifest) => manifest === active
      ? { ...manifest, save_counter: manifest.save_counter + 1, entries: [{ block_id: 'b', rev_no: revNo }] }
      : manifest),
    revisions: [...pack.revisions, {
      block_id: 'b', rev_no: revNo, content, created_in_phase: 'drafting', created_at: 1, last_edited_at: 1, settled_at: null, word_count: 1,
    }],
  }
}

async function newStory(chapters = 1) {
  const story = await storyApi.createStory(UID, 'Tide')
  // A new story comes with its first chapter.
  for (let i = 1; i < chapters; i++) await storyApi.addSegment(UID, story.id)
  const full = await storyApi.fetchStory(UID, story.id)
  const cache = memoryDraftCache()
  const drafts = useStoryDrafts(UID, story.id, async () => cache)
  await drafts.cacheStory(full)
  const calls: ReplayCalls = {
    save: (segmentId, payload) => storyApi.saveChapterPack(UID, story.id, segmentId, payload),
    saveStoryPack: (payload) => storyApi.saveStoryPack(UID, story.id, payload),
    fetchChapter: (segmentId) => storyApi.fetchChapterPack(UID, story.id, segmentId),
    fetchStoryPack: () => storyApi.fetchStoryPack(UID, story.id),
  }
  const server = (segmentId: string) => storyApi.fetchChapterPack(UID, story.id, segmentId)
  const stored = async () => (await cache.readStory(UID, story.id))!
  // The story is written in the background.
  await vi.waitFor(async () => expect(await cache.readStory(UID, story.id)).not.toBeNull(), { timeout: 10_000 })
  return { story: full, ids: full.segments.map((segment) => segment.id), cache, drafts, calls, server, stored }
}

/** Queues an offline save of the chapter on top of `pack` and answers the queued pack. */
async function queueEdit(drafts: ReturnType<typeof useStoryDrafts>, segmentId: string, pack: ChapterPack, text: string) {
  const next = await edited(pack, text)
  expect(await drafts.queueSave(segmentId, { pack: next, base: packHead(pack), word_count: 1 })).toBe(true)
  return next
}

const networkError = () => Object.assign(new Error('Failed to fetch'), {})

describe('useStoryDrafts', () => {
  it('coalesces two offline saves of a chapter and replays them against an unchanged server', async () => {
    const { ids, drafts, calls, server, stored } = await newStory()
    const { pack } = await server(ids[0]!)
    const first = await queueEdit(drafts, ids[0]!, pack, 'one')
    const second = await queueEdit(drafts, ids[0]!, first, 'two')
    const record = await stored()
    expect(record.pending).toHaveLength(1)
    expect(record.pending[0]).toMatchObject({ pack: second, base: packHead(pack) })
    expect(drafts.offline.value).toBe(true)
    expect(drafts.hasPending.value).toBe(true)

    expect(await drafts.replayPending(calls)).toBe('drained')
    const after = await server(ids[0]!)
    expect(after.counter).toBe(packHead(second).counter)
    expect(after.pack.manifests.map((manifest) => manifest.name)).toEqual(['main'])
    expect((await stored()).pending).toEqual([])
    expect(drafts.offline.value).toBe(false)
    expect(drafts.hasPending.value).toBe(false)
  })

  it('keeps the offline version as an inactive conflict copy when the server moved on', async () => {
    const { story, ids, drafts, calls, server } = await newStory()
    const { pack } = await server(ids[0]!)
    const offlinePack = await queueEdit(drafts, ids[0]!, pack, 'written offline')
    const elsewhere = await edited(pack, 'written elsewhere')
    expect(await storyApi.saveChapterPack(UID, story.id, ids[0]!, { pack: elsewhere, base: packHead(pack), word_count: 1 }))
      .toMatchObject({ ok: true })

    const before = Date.now()
    expect(await drafts.replayPending(calls)).toBe('conflicts-preserved')
    const after = (await server(ids[0]!)).pack
    const active = after.manifests.find((manifest) => manifest.is_active)!
    expect(active.id).toBe(packHead(elsewhere).manifestId)
    const copy = after.manifests.find((manifest) => manifest.name.startsWith('conflict '))!
    expect(copy.is_active).toBe(false)
    expect(Date.parse(copy.name.slice('conflict '.length))).toBeGreaterThanOrEqual(before - 1000)
    expect(copy.name).toMatch(/^conflict \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
    expect(copy.entries).toHaveLength(offlinePack.manifests[0]!.entries.length)
  })

  it('stops at a network failure with what was sent recorded and the rest still queued', async () => {
    const { ids, drafts, calls, server, stored } = await newStory(3)
    for (const [index, id] of ids.entries()) await queueEdit(drafts, id, (await server(id)).pack, `chapter ${index}`)
    const failing: ReplayCalls = {
      ...calls,
      save: (segmentId, payload) => (segmentId === ids[1] ? Promise.reject(networkError()) : calls.save(segmentId, payload)),
    }
    expect(await drafts.replayPending(failing)).toBe('still-offline')
    expect(drafts.lastReplayFailure()).toEqual(networkError())
    expect((await stored()).pending.map((entry) => entry.segment_id)).toEqual([ids[1], ids[2]])
    expect((await server(ids[0]!)).counter).toBe(1)
    expect(drafts.offline.value).toBe(true)
  })

  it('keeps a save queued during the replay, moved onto the head the server accepted', async () => {
    const { ids, drafts, calls, server, stored } = await newStory()
    const { pack } = await server(ids[0]!)
    const first = await queueEdit(drafts, ids[0]!, pack, 'one')
    let second: ChapterPack | undefined
    const racing: ReplayCalls = {
      ...calls,
      async save(segmentId, payload) {
        second ??= await queueEdit(drafts, segmentId, first, 'typed during the replay')
        return calls.save(segmentId, payload)
      },
    }
    expect(await drafts.replayPending(racing)).toBe('drained')
    const record = await stored()
    expect(record.pending).toHaveLength(1)
    expect(record.pending[0]).toMatchObject({ pack: second, base: packHead(first) })

    expect(await drafts.replayPending(calls)).toBe('drained')
    expect((await server(ids[0]!)).counter).toBe(packHead(second!).counter)
    expect((await server(ids[0]!)).pack.manifests).toHaveLength(1)
  })

  it.each([
    ['one page', false],
    ['two pages of the story', true],
  ])('runs one replay for triggers of %s that come together, sending each save once', async (_name, twoPages) => {
    const { story, ids, cache, drafts, calls, server } = await newStory()
    await queueEdit(drafts, ids[0]!, (await server(ids[0]!)).pack, 'once')
    const other = twoPages ? useStoryDrafts(UID, story.id, async () => cache) : drafts
    const sent = vi.fn(calls.save)
    const outcomes = await Promise.all([drafts.replayPending({ ...calls, save: sent }), other.replayPending({ ...calls, save: sent })])
    expect(outcomes).toEqual(['drained', 'drained'])
    expect(sent).toHaveBeenCalledTimes(1)
  })

  it('merges a queued story pack with the server\'s when the server moved on', async () => {
    const { story, drafts, calls } = await newStory()
    const empty = { format: 'wold-story-pack' as const, version: 1 as const, cuts: [], revisions: [] }
    expect(await drafts.queueStoryPackSave({ pack: { ...empty, counter: 1 }, base: { counter: 0 } })).toBe(true)
    await storyApi.saveStoryPack(UID, story.id, { pack: { ...empty, counter: 1 }, base: { counter: 0 } })
    expect(await drafts.replayPending(calls)).toBe('cuts-merged')
    expect((await storyApi.fetchStoryPack(UID, story.id)).counter).toBe(2)
  })

  it('answers neutral values for a signed-out page and replays nothing', async () => {
    const files = new Map<string, string>()
    const cache = memoryDraftCache(files)
    const drafts = useStoryDrafts('', 'story', async () => cache)
    await drafts.cacheStory({ id: 'story' } as never)
    expect(files.size).toBe(0)
    expect(await drafts.loadFallback()).toBeNull()
    expect(await drafts.queueSave('c', { pack: {} as ChapterPack, base: { manifestId: 'm', counter: 0 }, word_count: 0 })).toBe(false)
    expect(await drafts.replayPending({} as ReplayCalls)).toBe('drained')
  })

  it('reads the stored record again once every page of the story has left it', async () => {
    const { story, ids, cache, drafts, server, stored } = await newStory()
    drafts.leave()
    // Another window queued a save of the chapter meanwhile.
    const { pack } = await server(ids[0]!)
    const record = await stored()
    record.pending.push({ segment_id: ids[0]!, pack: await edited(pack, 'elsewhere'), base: packHead(pack), word_count: 1, queued_at: 1 })
    await cache.writeStory(UID, story.id, record)

    const next = useStoryDrafts(UID, story.id, async () => cache)
    expect(await next.hasPendingSave(ids[0]!)).toBe(true)
  })

  it('prefers a chapter\'s queued pack over its cached one as a fallback', async () => {
    const { ids, drafts, server } = await newStory()
    const fetched = await server(ids[0]!)
    await drafts.cacheSegment(ids[0]!, fetched)
    const queued = await queueEdit(drafts, ids[0]!, fetched.pack, 'queued')
    expect(await drafts.segmentFallback(ids[0]!)).toEqual({ pack: queued, ...packHead(queued) })
  })

  it('stores a chapter kept while the page opens once the page has shown it, but a queued save at once with it', async () => {
    const { ids, drafts, server, stored } = await newStory(2)
    const release = drafts.holdBackgroundWrites()
    const fetched = await server(ids[1]!)
    await drafts.cacheSegment(ids[1]!, fetched, 'background')
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect((await stored()).contents[ids[1]!]).toBeUndefined()

    const queued = await queueEdit(drafts, ids[0]!, (await server(ids[0]!)).pack, 'typed while it opened')
    const record = await stored()
    expect(record.pending.map((entry) => entry.pack)).toEqual([queued])
    expect(record.contents[ids[1]!]).toEqual(fetched)
    release()
  })

  it('keeps a left page\'s record for the next page of the story until its background write is stored', async () => {
    const files = new Map<string, string>()
    let finishWrites = () => {}
    const writesDone = new Promise<void>((resolve) => { finishWrites = resolve })
    const slow = createDraftCache({
      read: async (path) => files.get(path) ?? null,
      write: async (path, text) => { await writesDone; files.set(path, text) },
    })
    const { story, ids, cache, server } = await newStory()
    const first = useStoryDrafts(UID, story.id, async () => slow)
    files.set(`drafts/${UID}/${story.id}.json`, JSON.stringify(await cache.readStory(UID, story.id)))
    const fetched = await server(ids[0]!)
    await first.cacheSegment(ids[0]!, fetched, 'background')
    first.leave()

    const next = useStoryDrafts(UID, story.id, async () => slow)
    expect(await next.segmentFallback(ids[0]!)).toEqual(fetched)
    finishWrites()
    await vi.waitFor(() => expect(JSON.parse(files.get(`drafts/${UID}/${story.id}.json`)!).contents[ids[0]!]).toEqual(fetched), { timeout: 10_000 })
  })
})
