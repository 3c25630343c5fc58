import { describe, expect, it, vi } from 'vitest'
import type { ChapterPack, PackRevision } from '@library/model'
import type { Row, SqlParam } from '../storage/driver'
import { readChapterPack } from '../storage/packs'
import { SqlJsDriver } from '../storage/sql-js-driver'
import { loadSqlJs } from '../storage/sql-js-loader'
import { STORE_CLOSED_TEXT, createPackWorkingStore, type PackWorkingStore, type ScratchDb } from './pack-working-store'
import { sealed, T0 } from './testing/fixtures'

// Every case builds real story databases; a busy machine running the whole suite needs more than the default.
vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 })

const HOUR = 3_600_000

/** A driver that counts the revision texts it reads back. */
class TextCountingDriver extends SqlJsDriver {
  textsRead = 0

  override async all<T extends object = Row>(sql: string, params: readonly SqlParam[] = []): Promise<T[]> {
    const rows = await super.all<T>(sql, params)
    this.textsRead += rows.filter((row) => 'content' in row).length
    return rows
  }
}

/** A store over a fresh in-memory database, with a clock the test moves and the driver kept for inspection. */
async function newStore() {
  let now = T0
  let db: { driver: TextCountingDriver, close(): void } | undefined
  let closes = 0
  const store = createPackWorkingStore({
    openDb: async () => {
      const database = new (await loadSqlJs()).Database()
      db = { driver: new TextCountingDriver(database), close: () => { closes += 1; database.close() } }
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
    driver: () => db!.driver,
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

describe('the pack after an edit or a pass', () => {
  const CH = 'c1'
  const MAIN = ['a', 'b', 'c', 'd', 'e']
  const revision = (block_id: string, rev_no: number, settled: boolean, at = T0 - HOUR): PackRevision => ({
    block_id, rev_no, content: sealed(`${block_id}${rev_no}`), created_in_phase: 'drafting', created_at: at, last_edited_at: at,
    settled_at: settled ? at : null, word_count: 1,
  })
  const pass = (id: string, block_id: string, created_at: number) =>
    ({ id, block_id, rev_no: 1, pass_type: 'proofread', agent: 'author', notes: null, created_at })
  const entries = (...refs: Array<[string, number]>) => refs.map(([block_id, rev_no]) => ({ block_id, rev_no }))

  /** A chapter with history: an older manifest naming blocks the main one does not, settled revisions, passes (two at one time). */
  const historyPack = (counter = 5, cText = 'c1'): ChapterPack => ({
    format: 'wold-chapter-pack', version: 1, plan: null,
    manifests: [
      { id: 'm-old', name: 'first draft', is_active: false, save_counter: 3, created_at: T0 - 2 * HOUR, entries: entries(['a', 1], ['b', 1], ['x', 1]) },
      { id: 'm-main', name: 'main', is_active: true, save_counter: counter, created_at: T0 - HOUR, entries: entries(['a', 2], ['b', 1], ['c', 1], ['d', 1], ['e', 1]) },
    ],
    revisions: [
      revision('a', 1, true), revision('a', 2, false), revision('b', 1, true), { ...revision('c', 1, false), content: sealed(cText) },
      revision('d', 1, true), revision('e', 1, true), revision('x', 1, true),
    ],
    passes: [pass('p-a', 'a', T0 - 2 * HOUR), pass('p-d', 'd', T0 - HOUR), pass('p-b', 'b', T0 - HOUR), pass('p-e', 'e', T0 - HOUR)],
  })

  type Session = Awaited<ReturnType<typeof newStore>>
  /** One thing the page does; the pack it sends afterwards, or null when it sends none. */
  type Step = (session: Session) => Promise<ChapterPack | null>

  const edit = (order: string[], changed: Record<string, string> = {}): Step => async ({ store }) => {
    const doc = await store.getChapterDoc(CH)
    const applied = await store.applyEdit(CH, {
      order,
      changed: Object.entries(changed).map(([blockId, words]) => ({ blockId, content: sealed(words), wordCount: 1 })),
      baseManifestId: doc.manifestId, baseCounter: doc.counter,
    })
    return applied.pack
  }
  const later: Step = async ({ advance }) => { advance(HOUR); return null }
  const editing: Step = async ({ store }) => { await store.setPhase('editing'); return null }
  const mark = (blockId: string, { repack = true } = {}): Step => async ({ store }) => {
    await store.recordPass(CH, blockId)
    return repack ? store.repackChapter(CH) : null
  }
  const unmark = (blockId: string): Step => async ({ store }) => {
    await store.removePass(CH, blockId)
    return store.repackChapter(CH)
  }
  /** What the saver does after a refused save: the chapter goes back to the pack the server holds. */
  const rollback: Step = async ({ store }) => {
    await store.evictChapter(CH)
    await store.loadChapter(CH, historyPack())
    return store.repackChapter(CH)
  }
  const reload: Step = async ({ store }) => {
    await store.loadChapter(CH, historyPack(9, 'c from another device'))
    return store.repackChapter(CH)
  }
  /** The cut bin holds another revision of block d, which the chapter's pack does not carry. */
  /** A pack that lists one revision twice, with two texts: the first is the one stored. */
  const reloadListingTwice: Step = async ({ store }) => {
    const pack = historyPack(9)
    await store.loadChapter(CH, { ...pack, revisions: [...pack.revisions, { ...revision('c', 1, false), content: sealed('second copy') }] })
    return store.repackChapter(CH)
  }
  const binHoldingD: Step = async ({ store }) => {
    await store.loadStoryPack({
      format: 'wold-story-pack', version: 1, counter: 1, revisions: [revision('d', 7, true)],
      cuts: [{
        id: 'cut-d', source_chapter_id: CH, source_title: '', source_manifest_name: 'main', position: 0, prev_block_id: null,
        next_block_id: null, note: null, cut_at: T0 - HOUR, blocks: [{ block_id: 'd', rev_no: 7 }],
      }],
    })
    return null
  }
  const otherChapter: Step = async ({ store }) => {
    await store.loadChapter('c2', emptyPack())
    await append(store, 'c2', ['Elsewhere'])
    return null
  }

  const cases: Array<[string, Step[]]> = [
    ['typing in a block, then again within its session', [edit(MAIN, { c: 'Sea' }), edit(MAIN, { c: 'Sea salt' })]],
    ['typing in a proofread block while editing keeps the old revision and its pass', [editing, edit(MAIN, { b: 'Bay' })]],
    ['typing in a proofread block while drafting drops the old revision and its pass', [edit(MAIN, { e: 'Ebb' })]],
    ['a new block', [edit(['a', 'b', 'n', 'c', 'd', 'e'], { n: 'New' })]],
    ['a removed block with history goes to the bin', [edit(['a', 'b', 'c', 'e'])]],
    ['a removed block without history is dropped', [edit(['a', 'b', 'd', 'e'])]],
    ['a removed block the older manifest still names', [edit(['a', 'c', 'd', 'e'])]],
    ['a reorder', [edit(['e', 'd', 'c', 'b', 'a'])]],
    ['a pass recorded, one removed', [mark('c'), unmark('b')]],
    ['a pass, then an edit before the next pack', [mark('c', { repack: false }), later, edit(MAIN, { a: 'Ash', c: 'Sea' })]],
    ['a rollback after a refused save', [edit(MAIN, { c: 'Refused' }), rollback, edit(MAIN, { e: 'Ebb' })]],
    ['a reload of a newer pack', [edit(MAIN, { c: 'Sea' }), reload, edit(MAIN, { c: 'Sea again' })]],
    ['another chapter loaded and edited between two edits', [edit(MAIN, { c: 'Sea' }), otherChapter, edit(MAIN, { d: 'Dune' })]],
    ['a reload of a pack listing a revision twice', [reloadListingTwice, edit(MAIN, { a: 'Ash' })]],
    ['a reload over a cut that holds another revision of a block', [binHoldingD, reload, edit(MAIN, { a: 'Ash' })]],
  ]
  const starts: Array<[string, boolean]> = [['just loaded', false], ['packed once', true]]

  it.each(starts.flatMap(([start, packed]) => cases.map(([name, steps]) => [start, name, packed, steps] as const)))(
    '%s, after %s, is the pack a whole read gives', async (_start, _name, packedFirst, steps) => {
    const session = await newStore()
    await session.store.loadChapter(CH, historyPack())
    if (packedFirst) await session.store.repackChapter(CH)
    for (const step of steps) {
      const pack = await step(session)
      if (!pack) continue
      const driver = session.driver()
      const [{ plan }] = await driver.all<{ plan: string | null }>('SELECT plan FROM chapters WHERE id = ?', [CH]) as [{ plan: string | null }]
      expect(pack).toStrictEqual(await readChapterPack(driver, CH, plan))
    }
  })

  it('reads back the texts of only the blocks an edit or a pass touched, from the first edit after loading on', async () => {
    const writer = await newStore()
    const { ids, applied } = await append(writer.store, await loadEmpty(writer.store, CH), Array.from({ length: 300 }, (_, i) => `Paragraph ${i}`))
    const { store, driver } = await newStore()
    await store.loadChapter(CH, applied.pack!)
    for (const words of ['Typed', 'Typed on']) {
      const doc = await store.getChapterDoc(CH)
      const counted = driver().textsRead
      await store.applyEdit(CH, {
        order: ids, changed: [{ blockId: ids[150]!, content: sealed(words), wordCount: 1 }],
        baseManifestId: doc.manifestId, baseCounter: doc.counter,
      })
      expect(driver().textsRead - counted).toBe(1)
    }
    await store.recordPass(CH, ids[7]!)
    const counted = driver().textsRead
    await store.repackChapter(CH)
    expect(driver().textsRead - counted).toBe(1)
  })
})

async function loadEmpty(store: PackWorkingStore, chapterId: string): Promise<string> {
  await store.loadChapter(chapterId, emptyPack())
  return chapterId
}
