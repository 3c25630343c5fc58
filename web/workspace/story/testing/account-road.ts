// The account save road as the writing page assembles it, for tests against the service stand-in: the real
// story service calls, the real offline queue over an in-memory draft cache, the real working store and the
// real savers. Only the page around them is left out.

import {
  countWords, openContent, sealContent, unwrapContent, wrapContent,
  type ChapterPack, type ManuscriptDoc, type NodeJSON, type SealedEnvelope,
} from '@library/model'
import { createDraftCache, type DraftCache } from '@library/drafts/draft-cache'
import { createPackWorkingStore, type PackWorkingStore } from '@library/services/pack-working-store'
import { storyApi } from '@library/services/story-api'
import { SqlJsDriver } from '@library/storage/sql-js-driver'
import { loadSqlJs } from '@library/storage/sql-js-loader'
import { loadAccountChapter } from '../account-chapter'
import { diffChapter, underRowId } from '../chapter-diff'
import { accountChapterSaver, type AccountSaverParts, type SaverResult } from '../savers'
import { useStoryDrafts, type ReplayCalls } from '../use-story-drafts'

/** An unsigned ID token the stand-in accepts for `uid` (the identity emulator's form). */
export function emulatorToken(uid: string): string {
  const seconds = Math.floor(Date.now() / 1000)
  const part = (value: unknown) => Buffer.from(JSON.stringify(value)).toString('base64url')
  return `${part({ alg: 'none', typ: 'JWT' })}.${part({
    iss: 'https://securetoken.google.com/demo-inkwold', aud: 'demo-inkwold', sub: uid, iat: seconds, exp: seconds + 3600,
  })}.`
}

export function memoryDraftCache(): DraftCache {
  const files = new Map<string, string>()
  return createDraftCache({ read: async (path) => files.get(path) ?? null, write: async (path, text) => { files.set(path, text) } })
}

export const paragraph = (id: string, text: string): NodeJSON =>
  ({ type: 'paragraph', attrs: { block_id: id }, content: text ? [{ type: 'text', text }] : [] })

export const docOf = (...blocks: NodeJSON[]): ManuscriptDoc => ({ type: 'doc', content: blocks } as ManuscriptDoc)

/** The plain text of a document, one line per block. */
export const textOf = (doc: ManuscriptDoc): string =>
  doc.content.map((node) => (node.content ?? []).map((child) => child.text ?? '').join('')).join('\n')

/** Every text a chapter pack holds: its active text first, then each other manifest's, in pack order. */
export async function packTexts(pack: ChapterPack): Promise<string[]> {
  const revisions = new Map(pack.revisions.map((revision) => [`${revision.block_id}:${revision.rev_no}`, revision]))
  const ordered = [...pack.manifests].sort((a, b) => Number(b.is_active) - Number(a.is_active))
  return Promise.all(ordered.map(async (manifest) => {
    const blocks = await Promise.all(manifest.entries.map(async (entry) => {
      const revision = revisions.get(`${entry.block_id}:${entry.rev_no}`)
      return revision ? unwrapContent(await openContent(revision.content, null)) as NodeJSON : paragraph(entry.block_id, '?')
    }))
    return textOf(docOf(...blocks))
  }))
}

/** One visit of the writing page to an account story: its working store, its queue and its savers. */
export async function openAccountRoad(uid: string, storyId: string, cache: DraftCache = memoryDraftCache()) {
  const drafts = useStoryDrafts(uid, storyId, async () => cache)
  await drafts.cacheStory(await storyApi.fetchStory(uid, storyId))
  const store: PackWorkingStore = createPackWorkingStore({
    openDb: async () => {
      const database = new (await loadSqlJs()).Database()
      return { driver: new SqlJsDriver(database), close: () => database.close() }
    },
  })
  let storyPackLoaded = false
  const accepted = new Map<string, ChapterPack>()
  const calls: ReplayCalls = {
    save: (segmentId, payload) => storyApi.saveChapterPack(uid, storyId, segmentId, payload),
    saveStoryPack: (payload) => storyApi.saveStoryPack(uid, storyId, payload),
    fetchChapter: (segmentId) => storyApi.fetchChapterPack(uid, storyId, segmentId),
    fetchStoryPack: () => storyApi.fetchStoryPack(uid, storyId),
  }
  const replay = () => drafts.replayPending(calls)

  async function loadStoryPack(): Promise<boolean> {
    try {
      await store.loadStoryPack((await storyApi.fetchStoryPack(uid, storyId)).pack)
      storyPackLoaded = true
    } catch (error) {
      console.warn('story pack: initial load failed (offline?)', error)
    }
    return storyPackLoaded
  }

  const cacheSegment = (chapterId: string, entry: { pack: ChapterPack, manifestId: string, counter: number }) => {
    accepted.set(chapterId, entry.pack)
    return drafts.cacheSegment(chapterId, entry)
  }

  const parts: AccountSaverParts = {
    packs: {
      store: () => store,
      cutBinLoaded: () => storyPackLoaded,
      loadCutBin: loadStoryPack,
      accepted: cacheSegment,
      async rollback(chapterId) {
        await store.evictChapter(chapterId)
        const pack = accepted.get(chapterId)
        if (pack) await store.loadChapter(chapterId, pack)
      },
    },
    service: {
      saveChapterPack: (chapterId, payload) => storyApi.saveChapterPack(uid, storyId, chapterId, payload),
      saveStoryPack: (payload) => storyApi.saveStoryPack(uid, storyId, payload),
      fetchStoryPack: calls.fetchStoryPack,
    },
    queue: {
      queueSave: drafts.queueSave,
      queueStoryPackSave: drafts.queueStoryPackSave,
      hasPendingSave: drafts.hasPendingSave,
      replay,
      lastReplayFailure: drafts.lastReplayFailure,
    },
    reportError: () => undefined,
  }

  /** The chapter base the page keeps: the head and document of the chapter as last opened or saved. */
  const bases = new Map<string, { manifestId: string, counter: number, doc: ManuscriptDoc | null }>()

  return {
    drafts, store, parts, calls, replay, loadStoryPack,
    /** Opens the chapter as the page does; answers the text shown. */
    async open(chapterId: string): Promise<ManuscriptDoc> {
      const { from, entry } = await loadAccountChapter(chapterId, {
        store, drafts, replay, fetchChapterPack: calls.fetchChapter,
      })
      if (from === 'server') await cacheSegment(chapterId, entry)
      if (from === 'cache') accepted.set(chapterId, entry.pack)
      const chapter = await store.getChapterDoc(chapterId)
      const blocks = await Promise.all(chapter.blocks.map(async (block) =>
        underRowId(unwrapContent(await openContent(block.content as SealedEnvelope, null)) as NodeJSON, block.blockId)))
      const doc = docOf(...blocks)
      bases.set(chapterId, { manifestId: chapter.manifestId, counter: chapter.counter, doc })
      return doc
    },
    /** A change report of `doc` saved as the page saves it: diffed against the base, sealed, handed to the saver. */
    async save(chapterId: string, doc: ManuscriptDoc): Promise<SaverResult> {
      const base = bases.get(chapterId)
      if (!base) throw new Error(`chapter ${chapterId} was not opened`)
      const { order, changed } = diffChapter(base.doc, doc)
      const sealed = await Promise.all(changed.map(async (block) =>
        ({ blockId: block.blockId, wordCount: block.wordCount, content: await sealContent(wrapContent(block.node), null) })))
      const result = await accountChapterSaver(chapterId, parts).save(order, sealed, base.manifestId, base.counter, countWords(doc))
      if (result.ok) bases.set(chapterId, { manifestId: result.manifestId, counter: result.counter, doc })
      return result
    },
  }
}
