import { describe, expect, it, vi } from 'vitest'
import type { ChapterPack } from '@library/model'
import { SqlJsDriver } from '../storage/sql-js-driver'
import { loadSqlJs } from '../storage/sql-js-loader'
import { STORE_CLOSED_TEXT, createPackWorkingStore, type PackWorkingStore, type ScratchDb } from './pack-working-store'
import { sealed, T0 } from './testing/fixtures'

// Every case builds real story databases; a busy machine running the whole suite needs more than the default.
vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 })

const HOUR = 3_600_000

/** A store over a fresh in-memory database, with a clock the test moves and the driver kept for inspection. */
async function newStore() {
  let now = T0
  let db: ScratchDb | undefined
  let closes = 0
  const store = createPackWorkingStore({
    openDb: async () => {
      const database = new (await loadSqlJs()).Database()
      db = { driver: new SqlJsDriver(database), close: () => { closes += 1; database.close() } }
      return db
    },
    now: () => now,
  })
  await store.loadStoryPack(null)
  return {
    store,
    advance: (ms: number) => { now += ms },
    count: async (table: string) => (await db!.driver.all<{ n: number }>(`SELECT COUNT(*) AS n FROM ${table}`))[0]!.n,
    closes: () => closes,
  }
}

const emptyPack = (manifestId = crypto.randomUUID()): ChapterPack => ({
  format: 'wold-chapter-pack', version: 1, passes: [], revisions: [],
  manifests: [{ id: manifestId, name: 'main', is_active: true, save_counter: 0, created_at: T0, entries: [] }],
})

/** Appends new blocks with the given words to the chapter on its current head. */
async function append(store: PackWorkingStore, chapterId: string, texts: string[]) {
  const doc = await store.getChapterDoc(chapterId)
  const ids = texts.map(() => crypto.randomUUID())
  const applied = await store.applyEdit(chapterId, {
    order: [...doc.blocks.map((block) => block.blockId), ...ids],
    changed: texts.map((words, i) => ({ blockId: ids[i]!, content: sealed(words), wordCount: 1 })),
    baseManifestId: doc.manifestId, baseCounter: doc.counter,
  })
  return { ids, applied }
}

describe('PackWorkingStore', () => {
  it('loads a pack once per head: a second load of the same head changes nothing', async () => {
    const { store, count } = await newStore()
    const { applied } = await append(store, await loadEmpty(store, 'c1'), ['One', 'Two'])
    const pack = applied.pack!
    const other = await newStore()
    await other.store.loadChapter('c1', pack)
    const doctored: ChapterPack = { ...pack, revisions: pack.revisions.map((revision) => ({ ...revision, content: sealed('Other') })) }
    await other.store.loadChapter('c1', doctored)
    expect((await other.store.getChapterDoc('c1')).blocks.map((block) => block.content)).toEqual([sealed('One'), sealed('Two')])
    expect(await other.count('revisions')).toBe(2)
    expect(await count('chapters')).toBe(1)
  })

  it('replaces a chapter with a newer pack; a block a cut still names keeps its text there, the chapter its own', async () => {
    const { store, advance, count } = await newStore()
    const chapterId = await loadEmpty(store, 'c1')
    const { ids: [kept, cutAway] } = await append(store, chapterId, ['Stays', 'Goes'])
    await store.recordPass(chapterId, cutAway!)
    advance(HOUR)
    const doc = await store.getChapterDoc(chapterId)
    const cut = await store.applyEdit(chapterId, { order: [kept!], changed: [], baseManifestId: doc.manifestId, baseCounter: doc.counter })
    expect(cut).toMatchObject({ result: { ok: true }, cutOccurred: true })
    const bin = await store.repackStoryPack()
    expect(bin.cuts).toEqual([expect.objectContaining({ source_title: '', source_manifest_name: 'main', blocks: [{ block_id: cutAway, rev_no: 1 }] })])

    // The server's newer chapter: another manifest that names the cut block again, with other text for it.
    const newer: ChapterPack = {
      ...cut.pack!,
      manifests: [{ ...emptyPack().manifests[0]!, save_counter: 7, entries: [{ block_id: cutAway!, rev_no: 1 }] }],
      revisions: [{ ...bin.revisions[0]!, content: sealed('Rewritten elsewhere') }],
      passes: [],
    }
    await store.loadChapter(chapterId, newer)
    expect(await count('manifests')).toBe(1)
    const [shown] = (await store.getChapterDoc(chapterId)).blocks
    expect(shown).toMatchObject({ content: sealed('Rewritten elsewhere') })
    expect(shown!.blockId).not.toBe(cutAway)
    expect((await store.repackStoryPack()).revisions).toEqual(bin.revisions)
    // The block that only the old manifest named went with it; the chapter's copy of the cut one is its own.
    expect(await count('blocks')).toBe(2)
  })

  it('answers a stale base with a conflict and changes nothing', async () => {
    const { store, count } = await newStore()
    const chapterId = await loadEmpty(store, 'c1')
    const { ids } = await append(store, chapterId, ['One'])
    const before = await store.getChapterDoc(chapterId)
    const stale = await store.applyEdit(chapterId, {
      order: [], changed: [], baseManifestId: before.manifestId, baseCounter: before.counter - 1,
    })
    expect(stale).toEqual({ result: { ok: false, conflict: { counter: before.counter } }, pack: null, cutOccurred: false })
    expect(await store.getChapterDoc(chapterId)).toEqual(before)
    expect(await count('blocks')).toBe(ids.length)
  })

  it('gives an empty story pack for an empty bin and refuses a story pack once cuts exist', async () => {
    const { store, advance } = await newStore()
    expect(await store.repackStoryPack()).toEqual({ format: 'wold-story-pack', version: 1, counter: 0, cuts: [], revisions: [] })
    store.setStoryPackCounter(4)
    expect((await store.repackStoryPack()).counter).toBe(4)
    const chapterId = await loadEmpty(store, 'c1')
    const { ids } = await append(store, chapterId, ['Gone soon'])
    await store.recordPass(chapterId, ids[0]!)
    advance(HOUR)
    const doc = await store.getChapterDoc(chapterId)
    await store.applyEdit(chapterId, { order: [], changed: [], baseManifestId: doc.manifestId, baseCounter: doc.counter })
    await expect(store.loadStoryPack(null)).rejects.toThrow('loadStoryPack must run before any edits — same-session cuts would be wiped')
    expect((await store.repackStoryPack()).cuts).toHaveLength(1)
  })

  it('records a pass in the pack without moving the loaded head', async () => {
    const { store } = await newStore()
    const chapterId = await loadEmpty(store, 'c1')
    const { ids, applied } = await append(store, chapterId, ['One'])
    await store.recordPass(chapterId, ids[0]!)
    const repacked = await store.repackChapter(chapterId)
    expect(repacked.passes).toEqual([expect.objectContaining({ block_id: ids[0], pass_type: 'proofread', agent: 'author' })])
    expect(repacked.manifests[0]!.save_counter).toBe(applied.result.ok ? applied.result.counter + 1 : NaN)
    // The loaded head is still the edit's, so a pack of that head is taken as already loaded.
    await store.loadChapter(chapterId, applied.pack!)
    expect(await store.chapterProgress(chapterId)).toEqual({ done: 1, total: 1 })
    expect(await store.removePass(chapterId, ids[0]!)).toEqual({ everPassed: false })
  })

  it('creates revisions in the phase it was given, drafting until then', async () => {
    const { store, advance } = await newStore()
    const chapterId = await loadEmpty(store, 'c1')
    await append(store, chapterId, ['Draft'])
    await store.setPhase('editing')
    advance(HOUR)
    await append(store, chapterId, ['Edit'])
    expect((await store.getChapterDoc(chapterId)).blocks.map((block) => block.createdInPhase)).toEqual(['drafting', 'editing'])
  })

  it('runs overlapping calls one after another', async () => {
    const { store } = await newStore()
    const chapterId = await loadEmpty(store, 'c1')
    const doc = await store.getChapterDoc(chapterId)
    const blockId = crypto.randomUUID()
    // An edit in flight while a replay swaps another chapter in: both transactions would share the database.
    const [edit] = await Promise.all([
      store.applyEdit(chapterId, {
        order: [blockId], changed: [{ blockId, content: sealed('Typed'), wordCount: 1 }],
        baseManifestId: doc.manifestId, baseCounter: doc.counter,
      }),
      store.loadChapter('c2', emptyPack()),
      store.evictChapter('c2'),
    ])
    expect(edit.result.ok).toBe(true)
    expect((await store.getChapterDoc(chapterId)).blocks.map((block) => block.content)).toEqual([sealed('Typed')])
    await expect(store.getChapterDoc('c2')).rejects.toThrow()
  })

  it('refuses a pack without an active manifest and keeps a failed open for every later call', async () => {
    const { store } = await newStore()
    const headless = emptyPack()
    headless.manifests[0]!.is_active = false
    await expect(store.loadChapter('c1', headless)).rejects.toThrow('ChapterPack has no active manifest')

    const openDb = vi.fn(async (): Promise<ScratchDb> => { throw new Error('no memory') })
    const broken = createPackWorkingStore({ openDb })
    await expect(broken.loadStoryPack(null)).rejects.toThrow('no memory')
    await expect(broken.getChapterDoc('c1')).rejects.toThrow('no memory')
    expect(openDb).toHaveBeenCalledTimes(1)
  })

  it('closes its database once the calls queued before have run, and refuses every call after', async () => {
    const { store, closes } = await newStore()
    const chapterId = await loadEmpty(store, 'c1')
    const doc = await store.getChapterDoc(chapterId)
    const editing = store.applyEdit(chapterId, {
      order: ['b1'], changed: [{ blockId: 'b1', content: sealed('Typed last'), wordCount: 2 }],
      baseManifestId: doc.manifestId, baseCounter: doc.counter,
    })
    const closing = store.close()
    expect((await editing).pack).not.toBeNull()
    await closing
    await store.close()
    expect(closes()).toBe(1)
    await expect(store.getChapterDoc(chapterId)).rejects.toThrow(STORE_CLOSED_TEXT)
  })

  it('opens no database to close a store that was never used', async () => {
    const openDb = vi.fn(async (): Promise<ScratchDb> => { throw new Error('not expected') })
    const unused = createPackWorkingStore({ openDb })
    await unused.close()
    await expect(unused.loadStoryPack(null)).rejects.toThrow(STORE_CLOSED_TEXT)
    expect(openDb).not.toHaveBeenCalled()
  })
})

async function loadEmpty(store: PackWorkingStore, chapterId: string): Promise<string> {
  await store.loadChapter(chapterId, emptyPack())
  return chapterId
}
