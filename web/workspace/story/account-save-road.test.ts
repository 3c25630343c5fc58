// The account save road end to end below the page: the real savers, offline queue and working store against the
// service stand-in, with its fault switches standing in for a refusing server and a lost connection. Each case
// is one way a writer's text used to be lost.
import { beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest'
import { packHead, sealContent, wrapContent, type ChapterPack } from '@library/model'
import { storyApi } from '@library/services/story-api'
import { createDraftCache } from '@library/drafts/draft-cache'
import { docOf, emulatorToken, memoryDraftCache, openAccountRoad, packTexts, paragraph, textOf, useStandinService } from './testing/account-road'

vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 })

const session = vi.hoisted(() => ({ user: null as null | { uid: string, getIdToken(): Promise<string> } }))
vi.mock('@shell/session/firebase', () => ({ getClientAuth: () => ({ currentUser: session.user }) }))

const UID = 'road-writer'

const standin = useStandinService()

beforeEach(() => {
  session.user = { uid: UID, getIdToken: async () => emulatorToken(UID) }
})

async function newStory(chapters = 1) {
  const story = await storyApi.createStory(UID, 'Tide')
  const ids: string[] = []
  for (let i = 0; i < chapters; i++) ids.push((await storyApi.addSegment(UID, story.id)).id)
  return { storyId: story.id, ids }
}

/** Every text the server holds for the chapter, the active one first. */
const serverTexts = async (storyId: string, chapterId: string) =>
  packTexts((await storyApi.fetchChapterPack(UID, storyId, chapterId)).pack)

describe('a chapter save waiting in the queue', () => {
  it('is what the chapter opens with, so the next typing goes on from it and both reach the server', async () => {
    const { storyId, ids: [chapter] } = await newStory()
    const road = await openAccountRoad(UID, storyId)
    const first = docOf(paragraph('p1', 'Typed while the server refused.'))
    await road.open(chapter!)
    standin.faults.set('saveChapterPack', { status: 500 })
    expect(await road.save(chapter!, first)).toMatchObject({ ok: true, refused: true })

    // The chapter is opened again while the save still waits (its replay is refused too).
    const shown = await road.open(chapter!)
    expect(shown).toEqual(first)
    expect(await road.save(chapter!, docOf(...shown.content, paragraph('p2', 'Typed after reopening.'))))
      .toMatchObject({ ok: true, refused: true })

    standin.faults.clear()
    expect(await road.replay()).toBe('drained')
    expect(await serverTexts(storyId, chapter!)).toEqual(['Typed while the server refused.\nTyped after reopening.'])
  })

  it('is what the chapter reopens with after a replay that still conflicts', async () => {
    const { storyId, ids: [chapter] } = await newStory()
    const road = await openAccountRoad(UID, storyId)
    await road.open(chapter!)
    standin.faults.set('saveChapterPack', { drop: true })
    expect(await road.save(chapter!, docOf(paragraph('p1', 'Mine, offline.')))).toMatchObject({ ok: true, offline: true })

    // Back online, every save of the chapter meets a conflict (another device keeps saving it).
    standin.faults.set('saveChapterPack', { status: 409, body: { statusCode: 409, data: { conflict: { counter: 9 } } } })
    expect(await road.replay()).toBe('conflict')
    expect(await road.open(chapter!)).toEqual(docOf(paragraph('p1', 'Mine, offline.')))
  })

  it('is sent first when the server takes it again, and the chapter opens with the server\'s copy of it', async () => {
    const { storyId, ids: [chapter] } = await newStory()
    const road = await openAccountRoad(UID, storyId)
    await road.open(chapter!)
    standin.faults.set('saveChapterPack', { drop: true })
    expect(await road.save(chapter!, docOf(paragraph('p1', 'No signal.')))).toMatchObject({ ok: true, offline: true })
    standin.faults.clear()

    expect(await road.open(chapter!)).toEqual(docOf(paragraph('p1', 'No signal.')))
    expect(await road.drafts.hasPendingSave(chapter!)).toBe(false)
    expect(await serverTexts(storyId, chapter!)).toEqual(['No signal.'])
  })
})

/** A pack one save further than `pack`: block "b" gets a new revision holding `text`. */
async function edited(pack: ChapterPack, text: string): Promise<ChapterPack> {
  const active = pack.manifests.find((manifest) => manifest.is_active)!
  const revNo = pack.revisions.filter((revision) => revision.block_id === 'b').length + 1
  const content = await sealContent(wrapContent(paragraph('b', text)), null)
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

describe('the offline queue', () => {
  it('keeps a queued text as a conflict copy when a newer save of the chapter was not made on top of it', async () => {
    const { storyId, ids: [chapter] } = await newStory()
    const road = await openAccountRoad(UID, storyId, memoryDraftCache())
    const { pack } = await storyApi.fetchChapterPack(UID, storyId, chapter!)
    const unseen = await edited(pack, 'queued, never shown')
    const overServer = await edited(pack, 'typed over the server\'s text')
    await road.drafts.queueSave(chapter!, { pack: unseen, base: packHead(pack), word_count: 3 })
    await road.drafts.queueSave(chapter!, { pack: overServer, base: packHead(pack), word_count: 5 })

    expect(await road.replay()).toBe('drained')
    const texts = await serverTexts(storyId, chapter!)
    expect(texts[0]).toBe('typed over the server\'s text')
    expect(texts).toContain('queued, never shown')
  })

  it.each([
    ['made on top of the queued one replaces it', false],
    ['made on top of a queued conflict copy keeps that copy', true],
  ])('a newer save %s', async (_name, withCopy) => {
    const { storyId, ids: [chapter] } = await newStory()
    const road = await openAccountRoad(UID, storyId)
    const { pack } = await storyApi.fetchChapterPack(UID, storyId, chapter!)
    const first = await edited(pack, 'one')
    await road.drafts.queueSave(chapter!, { pack: first, base: packHead(pack), word_count: 1 })
    if (withCopy) await road.drafts.queueSave(chapter!, { pack: await edited(pack, 'other'), base: packHead(pack), word_count: 1 })
    const queued = (await road.drafts.queuedPack(chapter!))!.pack
    // The working store holds the author's text without the copy the queue added.
    const mine = { ...queued, manifests: queued.manifests.filter((manifest) => manifest.is_active) }
    await road.drafts.queueSave(chapter!, { pack: await edited(mine, 'two'), base: packHead(pack), word_count: 1 })

    expect(await road.replay()).toBe('drained')
    expect(await serverTexts(storyId, chapter!)).toEqual(withCopy ? ['two', 'one'] : ['two'])
  })
})

/** A chapter on the server whose one paragraph has history (a proofreading pass), so removing it makes a cut. */
async function chapterWithHistory(storyId: string, chapterId: string, text: string) {
  const { pack } = await storyApi.fetchChapterPack(UID, storyId, chapterId)
  const content = await sealContent(wrapContent(paragraph('kept', text)), null)
  const head = packHead(pack)
  const withHistory: ChapterPack = {
    ...pack,
    manifests: pack.manifests.map((manifest) =>
      (manifest.is_active ? { ...manifest, save_counter: head.counter + 1, entries: [{ block_id: 'kept', rev_no: 1 }] } : manifest)),
    revisions: [{
      block_id: 'kept', rev_no: 1, content, created_in_phase: 'drafting', created_at: 1, last_edited_at: 1, settled_at: 1, word_count: 3,
    }],
    passes: [{ id: crypto.randomUUID(), block_id: 'kept', rev_no: 1, pass_type: 'proofread', agent: 'author', notes: null, created_at: 2 }],
  }
  expect(await storyApi.saveChapterPack(UID, storyId, chapterId, { pack: withHistory, base: head, word_count: 3 })).toMatchObject({ ok: true })
}

/** Every text of the story's cut bin. */
async function binTexts(storyId: string): Promise<string[]> {
  const { pack } = await storyApi.fetchStoryPack(UID, storyId)
  return pack ? packTexts({ format: 'wold-chapter-pack', version: 1, passes: [], revisions: pack.revisions,
    manifests: pack.cuts.map((cut) => ({ id: cut.id, name: 'cut', is_active: false, save_counter: 0, created_at: 0, entries: cut.blocks })) }) : []
}

describe('a paragraph with history cut while the page could not load the cut bin', () => {
  it.each([
    ['the service is back by the time of the cut: the bin is loaded first and keeps it', false],
    ['the connection is still gone: nothing is queued that drops it', true],
  ])('%s', async (_name, stillOffline) => {
    const { storyId, ids: [chapter] } = await newStory()
    await chapterWithHistory(storyId, chapter!, 'A paragraph worth keeping.')
    const road = await openAccountRoad(UID, storyId)
    standin.faults.set('fetchStoryPack', { drop: true, times: 1 })
    expect(await road.loadStoryPack()).toBe(false)
    await road.open(chapter!)

    if (stillOffline) standin.faults.set('*', { drop: true })
    await road.save(chapter!, docOf(paragraph('new', 'Something else.')))
    standin.faults.clear()
    await road.replay()

    const everywhere = [...await serverTexts(storyId, chapter!), ...await binTexts(storyId)]
    expect(everywhere.join('\n')).toContain('A paragraph worth keeping.')
  })
})

/** Puts `text` on the server as the chapter's one paragraph, stored under block `blockId`, revision 1. */
async function storeParagraph(storyId: string, chapterId: string, blockId: string, text: string) {
  const { pack } = await storyApi.fetchChapterPack(UID, storyId, chapterId)
  const head = packHead(pack)
  const content = await sealContent(wrapContent(paragraph(blockId, text)), null)
  const next: ChapterPack = {
    ...pack,
    manifests: pack.manifests.map((manifest) =>
      (manifest.is_active ? { ...manifest, save_counter: head.counter + 1, entries: [{ block_id: blockId, rev_no: 1 }] } : manifest)),
    revisions: [{ block_id: blockId, rev_no: 1, content, created_in_phase: 'drafting', created_at: 1, last_edited_at: 1, settled_at: 1, word_count: 2 }],
  }
  expect(await storyApi.saveChapterPack(UID, storyId, chapterId, { pack: next, base: head, word_count: 2 })).toMatchObject({ ok: true })
}

describe('two chapters that hold the same block id and revision', () => {
  it('each open with their own text, and saving one leaves the other alone', async () => {
    const { storyId, ids: [first, second] } = await newStory(2)
    await storeParagraph(storyId, first!, 'shared', 'The first chapter.')
    await storeParagraph(storyId, second!, 'shared', 'The second chapter.')
    const road = await openAccountRoad(UID, storyId)
    await road.loadStoryPack()

    expect(textOf(await road.open(first!))).toBe('The first chapter.')
    const shown = await road.open(second!)
    expect(textOf(shown)).toBe('The second chapter.')
    const [block] = shown.content
    expect(await road.save(second!, docOf({ ...block!, content: [{ type: 'text', text: 'The second chapter, edited.' }] })))
      .toMatchObject({ ok: true })

    await road.store.evictChapter(first!)
    expect(textOf(await road.open(first!))).toBe('The first chapter.')
    expect(await serverTexts(storyId, first!)).toEqual(['The first chapter.'])
    expect(await serverTexts(storyId, second!)).toEqual(['The second chapter, edited.'])
  })
})

describe('a story-pack save that meets another device\'s newer bin', () => {
  it('keeps the other device\'s cuts along with its own', async () => {
    const { storyId, ids: [mine, theirs] } = await newStory(2)
    await chapterWithHistory(storyId, mine!, 'Cut on this device.')
    await chapterWithHistory(storyId, theirs!, 'Cut on the other device.')
    const here = await openAccountRoad(UID, storyId)
    await here.loadStoryPack()
    await here.open(mine!)

    const there = await openAccountRoad(UID, storyId)
    await there.loadStoryPack()
    await there.open(theirs!)
    expect(await there.save(theirs!, docOf(paragraph('t', 'Rewritten there.')))).toMatchObject({ ok: true })

    expect(await here.save(mine!, docOf(paragraph('m', 'Rewritten here.')))).toMatchObject({ ok: true })
    const bin = (await binTexts(storyId)).join('\n')
    expect(bin).toContain('Cut on this device.')
    expect(bin).toContain('Cut on the other device.')

    // The next cut from here still carries the other device's.
    await chapterWithHistory(storyId, theirs!, 'Cut later.')
    expect(textOf(await here.open(theirs!))).toBe('Cut later.')
    expect(await here.save(theirs!, docOf(paragraph('t2', 'Later.')))).toMatchObject({ ok: true })
    expect((await binTexts(storyId)).join('\n')).toContain('Cut on the other device.')
  })
})

describe('a save queued while the replay settles a conflict of the same chapter', () => {
  it('keeps the other device\'s text when it is sent on top of the merged chapter', async () => {
    const { storyId, ids: [chapter] } = await newStory()
    const road = await openAccountRoad(UID, storyId)
    const { pack } = await storyApi.fetchChapterPack(UID, storyId, chapter!)
    const offline = await edited(pack, 'written offline')
    await road.drafts.queueSave(chapter!, { pack: offline, base: packHead(pack), word_count: 2 })
    const elsewhere = await edited(pack, 'written elsewhere')
    expect(await storyApi.saveChapterPack(UID, storyId, chapter!, { pack: elsewhere, base: packHead(pack), word_count: 2 }))
      .toMatchObject({ ok: true })

    let typed = false
    const racing = {
      ...road.calls,
      async save(segmentId: string, payload: Parameters<typeof road.calls.save>[1]) {
        if (!typed) {
          typed = true
          await road.drafts.queueSave(segmentId, { pack: await edited(offline, 'typed during the replay'), base: packHead(pack), word_count: 4 })
        }
        return road.calls.save(segmentId, payload)
      },
    }
    expect(await road.drafts.replayPending(racing)).toBe('conflicts-preserved')
    expect(await road.replay()).toBe('drained')
    const texts = await serverTexts(storyId, chapter!)
    expect(texts).toContain('written elsewhere')
    expect(texts).toContain('typed during the replay')
    expect(texts).toContain('written offline')
  })
})

describe('a page of the story left while it still fetched chapters for the offline copy', () => {
  it.each([
    ['its fetches still go on', false],
    ['it stops after the fetch under way', true],
  ])('does not write the save the next page queued meanwhile out of the draft cache: %s', async (_name, leaves) => {
    const { storyId, ids } = await newStory(3)
    const chapter = ids.at(-1)!
    const files = new Map<string, string>()
    const cache = memoryDraftCache(files)
    const fetches = vi.spyOn(storyApi, 'fetchChapterPack')
    onTestFinished(() => fetches.mockRestore())
    const left = await openAccountRoad(UID, storyId, cache)
    standin.faults.set('fetchChapterPack', { delay: 300, times: 1 })
    await left.prepare()
    await vi.waitFor(() => expect(fetches).toHaveBeenCalled())
    const [[, , slowChapter]] = fetches.mock.calls as [[string, string, string]]
    if (leaves) left.leave()

    // The writer opened the story again and typed while the server refused the save.
    const next = await openAccountRoad(UID, storyId, cache)
    await next.open(chapter)
    standin.faults.set('saveChapterPack', { status: 500 })
    expect(await next.save(chapter, docOf(paragraph('p1', 'Typed on the new page.')))).toMatchObject({ ok: true, refused: true })
    // Wait for the left page's last write: after the slow fetch when it stops there, else after every chapter's.
    const fetchedBehind = leaves ? [slowChapter] : (await storyApi.fetchStory(UID, storyId)).segment_order!
    // Written in the background, once the fetches have been quiet a moment.
    await vi.waitFor(async () => expect(Object.keys((await cache.readStory(UID, storyId))!.contents)).toEqual(expect.arrayContaining(fetchedBehind)), { timeout: 10_000 })
    if (leaves) expect(fetches.mock.calls.map(([, , id]) => id)).toEqual([slowChapter, chapter])

    // The app closed before the new page wrote again: its next run opens the chapter with the queued save.
    const reopened = await openAccountRoad(UID, storyId, memoryDraftCache(files))
    expect(textOf(await reopened.open(chapter))).toBe('Typed on the new page.')
  })
})

describe('the offline copy of a chapter while the draft cache is slow to store', () => {
  /** A draft cache whose writes wait until `store()` lets them through. */
  function slowCache() {
    const files = new Map<string, string>()
    let store = () => {}
    const stored = new Promise<void>((resolve) => { store = resolve })
    const cache = createDraftCache({
      read: async (path) => files.get(path) ?? null,
      write: async (path, text) => { await stored; files.set(path, text) },
    })
    return { files, cache, store }
  }
  const waited = (promise: Promise<unknown>) => Promise.race([promise.then(() => 'answered'), new Promise((resolve) => setTimeout(() => resolve('waiting'), 1500))])

  it('does not hold back a save the server took, and stores the saved pack after it', async () => {
    const { storyId, ids: [chapter] } = await newStory()
    const { cache, store } = slowCache()
    const road = await openAccountRoad(UID, storyId, cache)
    await road.open(chapter!)
    const saving = road.save(chapter!, docOf(paragraph('p1', 'Saved at once.')))
    expect(await waited(saving)).toBe('answered')
    expect(await saving).toMatchObject({ ok: true })
    store()
    await vi.waitFor(async () => {
      const cached = (await cache.readStory(UID, storyId))?.contents[chapter!]
      expect(cached && await packTexts(cached.pack)).toEqual(['Saved at once.'])
    }, { timeout: 10_000 })
  })

  it('reports a save kept for later only once the queue holding it is stored', async () => {
    const { storyId, ids: [chapter] } = await newStory()
    const { files, cache, store } = slowCache()
    const road = await openAccountRoad(UID, storyId, cache)
    await road.open(chapter!)
    standin.faults.set('saveChapterPack', { drop: true })
    const saving = road.save(chapter!, docOf(paragraph('p1', 'Kept through a lost connection.')))
    expect(await waited(saving)).toBe('waiting')
    store()
    expect(await saving).toMatchObject({ ok: true, offline: true })
    const reopened = await openAccountRoad(UID, storyId, memoryDraftCache(files))
    expect(await reopened.drafts.hasPendingSave(chapter!)).toBe(true)
    standin.faults.clear()
    expect(textOf(await reopened.open(chapter!))).toBe('Kept through a lost connection.')
  })
})
