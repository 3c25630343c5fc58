// An account story's working copy on the writing page: a scratch story database in memory into which chapter
// packs are loaded, on which edits and proofreading marks follow exactly the rules of a device-only story,
// and out of which changed chapters (and the cut bin) are packed again to be sent to the web service.

import {
  AUTHOR_AGENT, PASS_TYPE_PROOFREAD, packBlockIds, packHead, renamePackBlocks, type ChapterPack, type StoryPack, type StoryStatus,
} from '@library/model'
import { SerialQueue } from '@shell/serial-queue'
import type { StoryDbDriver } from '../storage/driver'
import { KeptPacks } from '../storage/kept-packs'
import { readStoryPack, writeStoryPack } from '../storage/packs'
import { StoryRepository, type EditResult } from '../storage/story-repository'
import {
  blocksOfOtherChapters, blocksStoredOtherwise, cutBinHoldsRows, cutCount, cutIds, heldBlocks, insertPackedChapter, removeChapterRows,
} from '../storage/working-copy'
import { editChanges, toChapterDoc, type BlockEdit, type ChapterDoc } from './chapter-doc'

export interface ScratchDb {
  driver: StoryDbDriver
  close(): void | Promise<void>
}

export interface PackWorkingStoreOptions {
  /** A fresh, empty database. */
  openDb(): Promise<ScratchDb>
  now?: () => number
}

export interface AppliedEdit {
  result: EditResult
  /** The chapter's new pack; null when the edit met a conflict. */
  pack: ChapterPack | null
  cutOccurred: boolean
}

export interface PackWorkingStore {
  loadChapter(chapterId: string, pack: ChapterPack): Promise<void>
  evictChapter(chapterId: string): Promise<void>
  getChapterDoc(chapterId: string): Promise<ChapterDoc>
  recordPass(chapterId: string, blockId: string): Promise<void>
  removePass(chapterId: string, blockId: string): Promise<{ everPassed: boolean }>
  chapterProgress(chapterId: string): Promise<{ done: number, total: number }>
  applyEdit(chapterId: string, edit: BlockEdit): Promise<AppliedEdit>
  repackChapter(chapterId: string): Promise<ChapterPack>
  loadStoryPack(pack: StoryPack | null): Promise<void>
  repackStoryPack(): Promise<StoryPack>
  /** Adds the cuts of another copy of the story pack (the server's) that the store lacks. */
  mergeStoryPack(pack: StoryPack): Promise<void>
  setStoryPackCounter(counter: number): void
  setPhase(status: StoryStatus): Promise<void>
  /** Closes the database once every operation queued before has run; every later operation fails. */
  close(): Promise<void>
}

interface Scratch extends ScratchDb {
  store: StoryRepository
}

export const STORE_CLOSED_TEXT = 'The working store is closed.'

const versionKey = (pack: ChapterPack) => {
  const { manifestId, counter } = packHead(pack)
  return `${manifestId}:${counter}`
}

export function createPackWorkingStore({ openDb, now = Date.now }: PackWorkingStoreOptions): PackWorkingStore {
  // One operation at a time, in call order: the repository's transactions share the one database, and a
  // second transaction begun while another awaits would interleave its statements with the first's.
  const queue = new SerialQueue()
  const loaded = new Map<string, string>()
  // An edit or a pass names the blocks it changed; any other write forgets the kept packs.
  const packs = new KeptPacks()
  let nextPosition = 0
  let storyPackCounter = 0
  let opening: Promise<Scratch> | undefined
  let closed = false

  /** Opened by the first operation; a failure stays, so every later operation fails with it. */
  function scratch(): Promise<Scratch> {
    opening ??= (async () => {
      const db = await openDb()
      const store = await StoryRepository.create(db.driver, { title: '', now: now() })
      return { ...db, store }
    })()
    return opening
  }

  const run = <T>(task: (scratch: Scratch) => Promise<T>) => queue.run(async () => {
    if (closed) throw new Error(STORE_CLOSED_TEXT)
    return task(await scratch())
  })

  async function packChapter({ driver, store }: Scratch, chapterId: string): Promise<ChapterPack> {
    return packs.read(driver, chapterId, await store.getChapterPlan(chapterId))
  }

  return {
    loadChapter: (chapterId, pack) => run(async ({ driver }) => {
      const key = versionKey(pack)
      const current = loaded.get(chapterId)
      if (current === key) return
      packs.forget()
      if (current !== undefined) {
        await removeChapterRows(driver, chapterId)
        loaded.delete(chapterId)
      }
      // Blocks another loaded chapter names (after a split, a paste or an import), or that the bin holds with
      // other text, are this chapter's own copies: under their shared ids the rows already present would show
      // the other text here.
      const shared = [...new Set([
        ...await blocksOfOtherChapters(driver, chapterId, packBlockIds(pack)),
        ...await blocksStoredOtherwise(driver, pack.revisions),
      ])]
      const own = shared.length === 0 ? pack : renamePackBlocks(pack, new Map(shared.map((id) => [id, crypto.randomUUID()])))
      await insertPackedChapter(driver, chapterId, own, nextPosition++)
      packs.loaded(chapterId, own)
      loaded.set(chapterId, key)
    }),

    evictChapter: (chapterId) => run(async ({ driver }) => {
      if (!loaded.has(chapterId)) return
      packs.forget()
      await removeChapterRows(driver, chapterId)
      loaded.delete(chapterId)
    }),

    getChapterDoc: (chapterId) => run(async ({ store }) => toChapterDoc(await store.getChapterDoc(chapterId))),

    recordPass: (chapterId, blockId) => run(async ({ store }) => {
      await store.recordPass(chapterId, blockId, { passType: PASS_TYPE_PROOFREAD, agent: AUTHOR_AGENT, now: now() })
      packs.touch(chapterId, [blockId])
    }),

    removePass: (chapterId, blockId) => run(async ({ store }) => {
      const { everPassed } = await store.removePass(chapterId, blockId, { passType: PASS_TYPE_PROOFREAD, now: now() })
      packs.touch(chapterId, [blockId])
      return { everPassed }
    }),

    chapterProgress: (chapterId) => run(({ store }) => store.chapterProgress(chapterId, PASS_TYPE_PROOFREAD)),

    applyEdit: (chapterId, edit) => run(async (db) => {
      const cutsBefore = await cutCount(db.driver)
      const result = await db.store.applyEdit(chapterId, {
        order: edit.order,
        changed: editChanges(edit),
        baseManifestId: edit.baseManifestId,
        baseCounter: edit.baseCounter,
        now: now(),
      })
      if (!result.ok) return { result, pack: null, cutOccurred: false }
      packs.touch(chapterId, edit.changed.map((change) => change.blockId))
      const cutOccurred = (await cutCount(db.driver)) > cutsBefore
      const pack = await packChapter(db, chapterId)
      loaded.set(chapterId, versionKey(pack))
      return { result, pack, cutOccurred }
    }),

    repackChapter: (chapterId) => run((db) => packChapter(db, chapterId)),

    loadStoryPack: (pack) => run(async ({ driver }) => {
      if (await cutBinHoldsRows(driver)) throw new Error('loadStoryPack must run before any edits — same-session cuts would be wiped')
      packs.forget()
      if (pack) await driver.transaction(() => writeStoryPack(driver, pack))
      storyPackCounter = pack?.counter ?? 0
    }),

    repackStoryPack: () => run(async ({ driver, store }) => readStoryPack(driver, await store.listCuts(), storyPackCounter)),

    mergeStoryPack: (pack) => run(async ({ driver }) => {
      packs.forget()
      const held = new Set(await cutIds(driver))
      const cuts = pack.cuts.filter((cut) => !held.has(cut.id))
      const blockIds = [...new Set(cuts.flatMap((cut) => cut.blocks.map((entry) => entry.block_id)))]
      // A block the store holds already may hold other text under the same revision numbers: the bin's copy
      // keeps its own under a new id.
      const renamed = new Map((await heldBlocks(driver, blockIds)).map((id) => [id, crypto.randomUUID()]))
      const id = (blockId: string) => renamed.get(blockId) ?? blockId
      await driver.transaction(() => writeStoryPack(driver, {
        ...pack,
        cuts: cuts.map((cut) => ({ ...cut, blocks: cut.blocks.map((entry) => ({ ...entry, block_id: id(entry.block_id) })) })),
        revisions: pack.revisions
          .filter((revision) => blockIds.includes(revision.block_id))
          .map((revision) => ({ ...revision, block_id: id(revision.block_id) })),
      }))
    }),

    setStoryPackCounter: (counter) => { storyPackCounter = counter },

    setPhase: (status) => run(({ store }) => store.updateStory({ phase: status }, now())),

    // A store never used has no database: none is opened only to be closed.
    close: () => queue.run(async () => {
      if (closed) return
      closed = true
      const opened = await opening?.catch(() => null)
      await opened?.close()
    }),
  }
}
