import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { parseBundle, type StoryBundle } from '@library/model'
import type { StoryBackend } from '../storage/backend'
import { BrowserStoryBackend } from '../storage/browser-story-backend'
import { STORY_FILE_BUSY } from '../storage/story-file'
import { countingBackend } from '../storage/testing/counting-driver'
import { LocalStoryService } from './local-story-service'
import { browserHarness, desktopHarness, manualClock, memoryStore, sealed, T0 } from './testing/fixtures'

// Every case builds real story databases; a busy machine running the whole suite needs more than the default.
vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 })

const MINUTE = 60_000

describe.each([browserHarness(), desktopHarness()])('LocalStoryService over $name', (harness) => {
  beforeAll(() => harness.start())
  afterAll(() => harness.stop())
  afterEach(() => { vi.restoreAllMocks() })

  const fresh = () => {
    const clock = manualClock()
    return { clock, service: harness.service(clock.now) }
  }

  /** Writes "one two" style text into the story's first chapter as new blocks. */
  async function writeBlocks(service: LocalStoryService, storyId: string, chapterId: string, texts: string[]) {
    const doc = await service.fetchChapterDoc(storyId, chapterId)
    const ids = texts.map(() => crypto.randomUUID())
    const result = await service.saveChapterEdit(storyId, chapterId, {
      order: [...doc.blocks.map((block) => block.blockId), ...ids],
      changed: texts.map((words, i) => ({ blockId: ids[i]!, content: sealed(words), wordCount: words.split(' ').length })),
      baseManifestId: doc.manifestId,
      baseCounter: doc.counter,
    })
    expect(result.ok).toBe(true)
    return ids
  }

  it('creates a story with one empty "Chapter 1" in drafting, and lists it', async () => {
    const { service } = fresh()
    const story = await service.createStory({ title: 'Harbour Lights' })
    expect(story).toMatchObject({
      title: 'Harbour Lights', status: 'drafting', created_at: T0, updated_at: T0, chapter_numbering: null, deleted: [],
    })
    expect(story.segments).toEqual([{
      id: story.segment_order[0], kind: 'chapter', title: 'Chapter 1', word_count: 0,
      proofed_blocks: 0, touched_blocks: 0, total_blocks: 0,
    }])
    const listed = await service.listStories()
    expect(listed.find((entry) => entry.id === story.id)).toEqual({
      id: story.id, title: 'Harbour Lights', status: 'drafting', created_at: T0, updated_at: T0, chapter_numbering: null,
    })
  })

  it('saves chapter text, refuses an out-of-date base as a result, and counts passes', async () => {
    const { service, clock } = fresh()
    const story = await service.createStory({ title: 'S' })
    const chapterId = story.segment_order[0]!
    const [first] = await writeBlocks(service, story.id, chapterId, ['It was late', 'and raining'])
    const stale = await service.saveChapterEdit(story.id, chapterId, {
      order: [first!], changed: [], baseManifestId: (await service.fetchChapterDoc(story.id, chapterId)).manifestId, baseCounter: 0,
    })
    expect(stale).toEqual({ ok: false, conflict: { counter: 1 } })

    clock.advance(MINUTE)
    expect(await service.recordPass(story.id, chapterId, first!)).toMatchObject({ counter: 2 })
    expect(await service.chapterProgress(story.id, chapterId)).toEqual({ done: 1, total: 2 })
    const doc = await service.fetchChapterDoc(story.id, chapterId)
    expect(doc.blocks[0]).toEqual({
      blockId: first, content: sealed('It was late'), revNo: 1, settled: true, createdInPhase: 'drafting',
      passed: true, everPassed: true,
    })
    expect(await service.removePass(story.id, chapterId, first!)).toMatchObject({ counter: 3, everPassed: false })
    const detail = await service.fetchStory(story.id)
    expect(detail.segments[0]).toMatchObject({ word_count: 5, total_blocks: 2, proofed_blocks: 0 })
  })

  it('lists every chapter with its words and proofreading counts, live ones in order and binned ones apart', async () => {
    const { service, clock } = fresh()
    const story = await service.createStory({ title: 'S' })
    const first = story.segment_order[0]!
    const second = (await service.addSegment(story.id, { kind: 'scene', title: 'Two' })).id
    const binned = (await service.addSegment(story.id, { kind: 'chapter', title: 'Gone' })).id
    const [passed, touched] = await writeBlocks(service, story.id, first, ['It was late', 'and raining', 'hard'])
    await writeBlocks(service, story.id, binned, ['four words of text'])
    await service.saveStoryMeta(story.id, { status: 'editing' })
    await service.recordPass(story.id, first, passed!)
    await service.recordPass(story.id, first, touched!)
    clock.advance(MINUTE)
    const doc = await service.fetchChapterDoc(story.id, first)
    const edited = await service.saveChapterEdit(story.id, first, {
      order: doc.blocks.map((block) => block.blockId),
      changed: [{ blockId: touched!, content: sealed('and pouring'), wordCount: 2 }],
      baseManifestId: doc.manifestId, baseCounter: doc.counter,
    })
    expect(edited.ok).toBe(true)
    await service.deleteSegment(story.id, binned)
    await service.saveSegmentMeta(story.id, second, { synopsis: 'The harbour' })

    const detail = await service.fetchStory(story.id)
    expect(detail.segment_order).toEqual([first, second])
    expect(detail.segments).toEqual([
      { id: first, kind: 'chapter', title: 'Chapter 1', word_count: 6, total_blocks: 3, proofed_blocks: 1, touched_blocks: 1 },
      { id: second, kind: 'scene', title: 'Two', word_count: 0, total_blocks: 0, proofed_blocks: 0, touched_blocks: 0, synopsis: 'The harbour' },
    ])
    expect(detail.deleted).toEqual([{
      id: binned, kind: 'chapter', title: 'Gone', word_count: 4, total_blocks: 1, proofed_blocks: 0, touched_blocks: 0,
      deleted_at: T0 + MINUTE,
    }])
  })

  describe('saveStoryMeta', () => {
    it.each([
      ['a blank title', { title: '   ' }, {}],
      ['a trimmed title', { title: '  Rain  ' }, { title: 'Rain' }],
      ['the old status name', { status: 'in-progress' }, { status: 'drafting' }],
      ['an unknown status', { status: 'lost' }, {}],
      ['a fractional word goal', { target_wordcount: 1234.9 }, { target_wordcount: 1234 }],
      ['a negative word goal', { target_wordcount: -1 }, {}],
      ['a numbering pattern over 60 characters', { chapter_numbering: 'x'.repeat(61) }, {}],
      ['an unknown page size', { page_size: 'scroll' }, {}],
      ['a partial paragraph style', { paragraph_style: { line_spacing: 'double' } }, { paragraph_style: { indent: 'normal', line_spacing: 'double', paragraph_spacing: 'half', align: 'left' } }],
      ['sealed book metadata', { book_meta: sealed('meta') }, { book_meta: sealed('meta') }],
      ['book metadata with blank entries', { book_meta: { author: ' Ann ', isbn: ' ' } }, { book_meta: { author: 'Ann' } }],
      ['encryption null', { encryption: null }, { encryption: null }],
    ])('with %s takes what passes its test and moves updated_at', async (_, patch, expected) => {
      const { service, clock } = fresh()
      const story = await service.createStory({ title: 'Old' })
      clock.advance(MINUTE)
      await service.saveStoryMeta(story.id, patch)
      const after = await service.fetchStory(story.id)
      expect(after).toMatchObject({ title: 'Old', status: 'drafting', updated_at: T0 + MINUTE, ...expected })
      if (!('target_wordcount' in expected)) expect(after.target_wordcount).toBeUndefined()
    })

    it('clears the numbering pattern with null', async () => {
      const { service } = fresh()
      const story = await service.createStory({ title: 'S' })
      await service.saveStoryMeta(story.id, { chapter_numbering: 'Chapter ##' })
      expect((await service.fetchStory(story.id)).chapter_numbering).toBe('Chapter ##')
      await service.saveStoryMeta(story.id, { chapter_numbering: null })
      expect((await service.fetchStory(story.id)).chapter_numbering).toBeNull()
    })

    it.each([
      [{ foo: 1, title: 'New' }, 'saveStoryMeta: unknown key "foo"'],
      [{ paragraph_style: null, title: 'New' }, 'saveStoryMeta: invalid paragraph_style'],
      [{ paragraph_style: { line_spacing: 'vast' } }, 'saveStoryMeta: invalid paragraph_style'],
      [{ book_meta: { author: 42 }, title: 'New' }, 'saveStoryMeta: invalid book_meta'],
    ])('refuses %j with its message and changes nothing', async (patch, message) => {
      const { service, clock } = fresh()
      const story = await service.createStory({ title: 'Old' })
      clock.advance(MINUTE)
      await expect(service.saveStoryMeta(story.id, patch)).rejects.toThrow(message)
      expect(await service.fetchStory(story.id)).toMatchObject({ title: 'Old', updated_at: T0 })
    })
  })

  describe('chapters', () => {
    it.each([
      ['a missing id', (ids: string[]) => ids.slice(1)],
      ['an extra id', (ids: string[]) => [...ids, 'stranger']],
      ['a repeated id', (ids: string[]) => [ids[0]!, ids[0]!, ids[2]!]],
      ['a binned id', (ids: string[], binned: string) => [ids[0]!, ids[1]!, binned]],
    ])('refuses an order with %s', async (_, makeOrder) => {
      const { service } = fresh()
      const story = await service.createStory({ title: 'S' })
      await service.addSegment(story.id, { kind: 'chapter', title: 'Two' })
      await service.addSegment(story.id, { kind: 'chapter', title: 'Three' })
      const binned = await service.addSegment(story.id, { kind: 'chapter', title: 'Gone' })
      await service.deleteSegment(story.id, binned.id)
      const { segment_order: ids } = await service.fetchStory(story.id)
      await expect(service.reorderSegments(story.id, makeOrder(ids, binned.id)))
        .rejects.toThrow("Order must be a permutation of the story's chapters")
      expect((await service.fetchStory(story.id)).segment_order).toEqual(ids)
    })

    it('reorders, bins, restores and purges chapters', async () => {
      const { service, clock } = fresh()
      const story = await service.createStory({ title: 'S' })
      const two = await service.addSegment(story.id, { kind: 'scene', title: 'Two' })
      expect(two).toMatchObject({ kind: 'scene', title: 'Two', word_count: 0, total_blocks: 0, counter: 0 })
      expect(two.manifestId).toMatch(/^[0-9a-f-]{36}$/)
      const three = await service.addSegment(story.id, { kind: 'chapter', title: 'Three' })
      const one = story.segment_order[0]!
      await service.reorderSegments(story.id, [three.id, one, two.id])
      expect((await service.fetchStory(story.id)).segment_order).toEqual([three.id, one, two.id])

      await service.deleteSegment(story.id, one)
      clock.advance(MINUTE)
      await service.deleteSegment(story.id, three.id)
      const binned = await service.fetchStory(story.id)
      expect(binned.segment_order).toEqual([two.id])
      expect(binned.deleted.map((entry) => [entry.id, entry.deleted_at])).toEqual([[three.id, T0 + MINUTE], [one, T0]])

      await service.restoreSegment(story.id, one)
      await service.purgeSegment(story.id, three.id)
      const after = await service.fetchStory(story.id)
      expect(after.segment_order).toEqual([two.id, one])
      expect(after.deleted).toEqual([])
    })

    it('merges plan fields, keeps the title untrimmed and records a colour cleared to null', async () => {
      const { service } = fresh()
      const story = await service.createStory({ title: 'S' })
      const id = story.segment_order[0]!
      await service.saveSegmentMeta(story.id, id, { title: ' Rain ', synopsis: 'Storm', meta: { ' POV ': ' Ann ', Blank: ' ' }, color: 'rose' })
      await service.saveSegmentMeta(story.id, id, { color: null })
      expect((await service.fetchStory(story.id)).segments[0]).toMatchObject({
        title: ' Rain ', synopsis: 'Storm', meta: { POV: 'Ann' }, color: null,
      })
    })

    it.each([
      [{ meta: Object.fromEntries(Array.from({ length: 13 }, (_, i) => [`k${i}`, 'v'])) }, 'saveSegmentMeta: invalid meta'],
      [{ title: 'Kept?', color: 'plaid' }, 'saveSegmentMeta: invalid color'],
    ])('refuses %j and changes nothing', async (fields, message) => {
      const { service } = fresh()
      const story = await service.createStory({ title: 'S' })
      await expect(service.saveSegmentMeta(story.id, story.segment_order[0]!, fields)).rejects.toThrow(message)
      expect((await service.fetchStory(story.id)).segments[0]!.title).toBe('Chapter 1')
    })
  })

  describe('story dictionary', () => {
    it('counts saves, answers a stale base with a 409-shaped conflict and leaves updated_at alone', async () => {
      const { service, clock } = fresh()
      const story = await service.createStory({ title: 'S' })
      expect(await service.fetchDictionary(story.id)).toBeNull()
      clock.advance(MINUTE)
      expect(await service.saveDictionary(story.id, { base: 0 })).toEqual({ counter: 1 })
      const conflict = await service.saveDictionary(story.id, { base: 0 }).catch((error: unknown) => error)
      expect(conflict).toMatchObject({
        message: 'Dictionary was saved by another session', statusCode: 409, data: { conflict: { counter: 1 } },
      })
      clock.advance(MINUTE)
      const data = { entries: [], dismissed: ['zorp'] }
      expect(await service.saveDictionary(story.id, { base: 1, name: '  Names ', data })).toEqual({ counter: 2 })
      expect(await service.fetchDictionary(story.id)).toEqual({
        id: 'local', name: 'Names', data, encryption: null, save_counter: 2,
        created_at: T0 + MINUTE, updated_at: T0 + 2 * MINUTE,
      })
      expect((await service.fetchStory(story.id)).updated_at).toBe(T0)
      await service.deleteDictionary(story.id)
      expect(await service.fetchDictionary(story.id)).toBeNull()
    })

    it('names a new dictionary "Story dictionary" and refuses bad data or names before saving', async () => {
      const { service } = fresh()
      const story = await service.createStory({ title: 'S' })
      await expect(service.saveDictionary(story.id, { base: 0, data: { entries: 'no' } })).rejects.toThrow('saveDictionary: invalid dictionary data')
      await expect(service.saveDictionary(story.id, { base: 0, name: '   ' })).rejects.toThrow('saveDictionary: invalid dictionary name')
      await service.saveDictionary(story.id, { base: 0 })
      expect(await service.fetchDictionary(story.id)).toMatchObject({ name: 'Story dictionary', data: { entries: [], dismissed: [] } })
    })
  })

  describe('export and import', () => {
    async function storyWithHistory(service: LocalStoryService, clock: ReturnType<typeof manualClock>) {
      const story = await service.createStory({ title: 'Harbour' })
      // Outside drafting a revised block keeps its earlier, passed revision.
      await service.saveStoryMeta(story.id, { status: 'editing' })
      const one = story.segment_order[0]!
      const two = (await service.addSegment(story.id, { kind: 'scene', title: 'Two' })).id
      const blocks = await writeBlocks(service, story.id, one, ['First words here', 'Second words', 'Third'])
      await service.recordPass(story.id, one, blocks[0]!)
      clock.advance(2 * 60 * MINUTE)
      const doc = await service.fetchChapterDoc(story.id, one)
      // Revise the passed block (a new revision) and drop the last one, which has substance: a cut.
      await service.recordPass(story.id, one, blocks[2]!)
      const head = await service.fetchChapterDoc(story.id, one)
      await service.saveChapterEdit(story.id, one, {
        order: [blocks[0]!, blocks[1]!],
        changed: [{ blockId: blocks[0]!, content: sealed('First words changed'), wordCount: 3 }],
        baseManifestId: doc.manifestId, baseCounter: head.counter,
      })
      await service.saveSegmentMeta(story.id, two, { synopsis: 'Later', color: 'slate' })
      await service.saveStoryMeta(story.id, { chapter_numbering: 'Chapter ##', target_wordcount: 5000 })
      await service.saveDictionary(story.id, { base: 0 })
      const binned = (await service.addSegment(story.id, { kind: 'chapter', title: 'Binned' })).id
      await service.deleteSegment(story.id, binned)
      return { story, one, two }
    }

    it('imports an export as a new story with new chapter ids and the same history ids', async () => {
      const { service, clock } = fresh()
      const { story } = await storyWithHistory(service, clock)
      const bundle = await service.exportPortableStory(story.id)
      expect(bundle.chapters.map((chapter) => chapter.title)).toEqual(['Chapter 1', 'Two'])
      expect(bundle.story_pack?.cuts).toHaveLength(1)
      expect(bundle.story).toMatchObject({ title: 'Harbour', status: 'editing', chapter_numbering: 'Chapter ##', target_wordcount: 5000 })
      expect(bundle.encryption).toBeUndefined()

      const copy = await service.importPortableStory(bundle)
      expect(copy.id).not.toBe(story.id)
      expect(copy.segment_order).toHaveLength(2)
      expect(copy.segment_order.some((id) => bundle.chapters.some((chapter) => chapter.pack.manifests[0]!.id === id))).toBe(false)
      expect(copy.segments.map((segment) => segment.title)).toEqual(['Chapter 1', 'Two'])
      expect(copy.segments[1]).toMatchObject({ kind: 'scene', synopsis: 'Later', color: 'slate' })
      expect(copy.deleted).toEqual([])
      expect(copy).toMatchObject({ chapter_numbering: 'Chapter ##', target_wordcount: 5000, encryption: null })
      expect(await service.fetchDictionary(copy.id)).toBeNull()

      const again = await service.exportPortableStory(copy.id)
      const ids = (b: StoryBundle) => b.chapters.map((chapter) => ({
        manifests: chapter.pack.manifests.map((manifest) => [manifest.id, manifest.save_counter, manifest.entries]),
        revisions: chapter.pack.revisions.map((revision) => [revision.block_id, revision.rev_no, revision.content]),
        passes: chapter.pack.passes.map((pass) => pass.id),
      }))
      expect(ids(again)).toEqual(ids(bundle))
      expect(again.chapters[0]!.pack.passes).toHaveLength(1)
      expect(again.chapters[0]!.pack.revisions).toHaveLength(3)
      expect(again.story_pack).toEqual(bundle.story_pack)
    })

    it('passes bundle errors through and leaves no half story when a chapter fails to import', async () => {
      const { service, clock } = fresh()
      const { story } = await storyWithHistory(service, clock)
      await expect(service.importPortableStory({ format: 'inkwold-story', version: 2 }))
        .rejects.toThrow('Story bundle version 2 is not supported — this app reads version 3 only')

      const bundle = await service.exportPortableStory(story.id)
      // Two chapters claiming the same manifest: the second chapter's insert fails.
      bundle.chapters[1]!.pack.manifests = bundle.chapters[0]!.pack.manifests
      bundle.chapters[1]!.pack.revisions = bundle.chapters[0]!.pack.revisions
      expect(() => parseBundle(bundle)).not.toThrow()
      const before = (await service.listStories()).map((entry) => entry.id)
      await expect(service.importPortableStory(bundle)).rejects.toThrow()
      expect((await service.listStories()).map((entry) => entry.id)).toEqual(before)
    })
  })

  it('closes an open story before removing it, and only removes one never opened', async () => {
    const { service } = fresh()
    const story = await service.createStory({ title: 'Doomed' })
    harness.commands.length = 0
    await service.deleteStory(story.id)
    expect(await harness.stored(story.id)).toBe(false)
    if (harness.name === 'story files') expect(harness.commands).toEqual([`wold_db_close ${story.id}.wold`])
    expect((await service.listStories()).some((entry) => entry.id === story.id)).toBe(false)
    await expect(service.fetchStory(story.id)).rejects.toThrow()
  })

  it('skips an unreadable story in the list with a warning and lists the rest', async () => {
    const { service } = fresh()
    const good = await service.createStory({ title: 'Fine' })
    const junk = crypto.randomUUID()
    await harness.plantJunk(junk)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const listed = await service.listStories()
    expect(listed.some((entry) => entry.id === good.id)).toBe(true)
    expect(listed.some((entry) => entry.id === junk)).toBe(false)
    expect(warn).toHaveBeenCalledWith(`listStories: skipping story "${junk}" — failed to open`, expect.anything())
    await service.deleteStory(junk)
  })

  it.runIf(harness.lockByAnotherProgram)('lists the other stories at once while another program holds a story file, and says why', async () => {
    const writer = fresh().service
    const free = await writer.createStory({ title: 'Free' })
    const held = await writer.createStory({ title: 'Held' })
    const letGo = await harness.lockByAnotherProgram!(held.id)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    try {
      const { service } = fresh()
      const listed = (await service.listStories()).map((entry) => entry.id)
      expect(listed).toContain(free.id)
      expect(listed).not.toContain(held.id)
      expect(warn).toHaveBeenCalledWith(`listStories: skipping story "${held.id}" — failed to open`, STORY_FILE_BUSY)
    } finally {
      await letGo()
    }
    expect((await fresh().service.listStories()).map((entry) => entry.id)).toContain(held.id)
  })

  it('fails to open a story that does not exist without leaving a file behind', async () => {
    const { service } = fresh()
    const missing = crypto.randomUUID()
    await expect(service.fetchStory(missing)).rejects.toThrow()
    expect(await harness.stored(missing)).toBe(false)
  })
})

describe('LocalStoryService opening', () => {
  /** The same browser storage seen through a backend whose opens can be made to fail. */
  function unreliable(inner: StoryBackend, { openFailures = 0, firstTransactionFails = false }) {
    let failuresLeft = openFailures
    const backend: StoryBackend = {
      open: async (id) => {
        if (failuresLeft-- > 0) throw new Error('disk asleep')
        const opened = await inner.open(id)
        if (!firstTransactionFails) return opened
        let failed = false
        const driver = Object.create(opened.driver) as typeof opened.driver
        driver.transaction = async (fn) => {
          if (failed) return opened.driver.transaction(fn)
          failed = true
          throw new Error('database is locked')
        }
        return { ...opened, driver }
      },
      commit: (id) => inner.commit(id),
      list: () => inner.list(),
      remove: (id) => inner.remove(id),
    }
    return backend
  }

  it('tries creating the story file once more when the database is still empty', async () => {
    const backend = unreliable(new BrowserStoryBackend(memoryStore()), { firstTransactionFails: true })
    const story = await new LocalStoryService(backend, () => T0).createStory({ title: 'Second try' })
    expect(story.title).toBe('Second try')
  })

  it('forgets a failed open so the next call opens again', async () => {
    const storage = new BrowserStoryBackend(memoryStore())
    const story = await new LocalStoryService(storage, () => T0).createStory({ title: 'S' })
    const reader = new LocalStoryService(unreliable(storage, { openFailures: 1 }), () => T0)
    await expect(reader.fetchStory(story.id)).rejects.toThrow('disk asleep')
    expect((await reader.fetchStory(story.id)).title).toBe('S')
  })
})

describe('reading a story', () => {
  // Every statement is a host round trip on the desktop: opening a story and its first chapter waits for each.
  it('reads the story with its chapter list, and a chapter with its text, in one statement each whatever their size', async () => {
    const { backend, statements } = countingBackend(new BrowserStoryBackend(memoryStore()))
    const service = new LocalStoryService(backend, () => T0)
    const story = await service.createStory({ title: 'S' })
    const cost = async (read: () => Promise<unknown>) => {
      const before = statements()
      await read()
      return statements() - before
    }
    const [first] = (await service.fetchStory(story.id)).segment_order
    expect(await cost(() => service.fetchStory(story.id))).toBe(1)
    expect(await cost(() => service.fetchChapterDoc(story.id, first!))).toBe(1)
    for (let i = 1; i < 30; i++) await service.addSegment(story.id, { kind: 'chapter', title: `Chapter ${i + 1}` })
    const head = await service.fetchChapterDoc(story.id, first!)
    const changed = Array.from({ length: 200 }, (_, i) => ({ blockId: crypto.randomUUID(), content: sealed(`paragraph ${i}`), wordCount: 2 }))
    const saved = await service.saveChapterEdit(story.id, first!, {
      order: changed.map((block) => block.blockId), changed, baseManifestId: head.manifestId, baseCounter: head.counter,
    })
    expect(saved.ok).toBe(true)
    expect(await cost(() => service.fetchStory(story.id))).toBe(1)
    expect(await cost(() => service.fetchChapterDoc(story.id, first!))).toBe(1)
  })
})
