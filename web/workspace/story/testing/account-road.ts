// The account save road as the story session assembles it, for tests against the service stand-in: the page's
// own account backend (its working store, savers and chapter reads) over the real story service calls and the
// real offline queue on an in-memory draft cache. Only the session's save lane and the page are left out.

import { afterAll, afterEach, beforeAll } from 'vitest'
import { startStandin, type Faults, type Standin } from '../../../standin/server.mjs'
import { setApiBase } from '@shell/api-base'
import {
  countWords, openContent, sealContent, unwrapContent, wrapContent,
  type ChapterPack, type ManuscriptDoc, type NodeJSON, type SealedEnvelope,
} from '@library/model'
import { createDraftCache, type DraftCache } from '@library/drafts/draft-cache'
import { storyApi } from '@library/services/story-api'
import { accountBackend } from '../account-backend'
import { diffChapter, underRowId } from '../chapter-diff'
import type { SaverResult } from '../savers'
import { useStoryDrafts, type ReplayCalls } from '../use-story-drafts'

/**
 * Starts the service stand-in for the test file and points the API client at it; its fault switches are cleared
 * after each test, so one refusal never leaks into the next case.
 */
export function useStandinService(): { readonly faults: Faults } {
  let standin: Standin | undefined
  beforeAll(async () => {
    standin = await startStandin()
    setApiBase(standin.url)
  })
  afterEach(() => standin?.faults.clear())
  afterAll(async () => {
    await standin?.close()
  })
  return {
    get faults() {
      if (!standin) throw new Error('The stand-in is not started yet: use its faults inside a test.')
      return standin.faults
    },
  }
}

/** An unsigned ID token the stand-in accepts for `uid` (the identity emulator's form). */
export function emulatorToken(uid: string): string {
  const seconds = Math.floor(Date.now() / 1000)
  const part = (value: unknown) => Buffer.from(JSON.stringify(value)).toString('base64url')
  return `${part({ alg: 'none', typ: 'JWT' })}.${part({
    iss: 'https://securetoken.google.com/demo-inkwold', aud: 'demo-inkwold', sub: uid, iat: seconds, exp: seconds + 3600,
  })}.`
}

/** A draft cache in memory; a second one over the same `files` is the cache of the app's next run. */
export function memoryDraftCache(files = new Map<string, string>()): DraftCache {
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

/** One visit of the writing page to an account story: the page's account backend, with its working store and queue. */
export async function openAccountRoad(uid: string, storyId: string, cache: DraftCache = memoryDraftCache()) {
  const drafts = useStoryDrafts(uid, storyId, async () => cache)
  const seal = (node: NodeJSON) => sealContent(wrapContent(node), null)
  const backend = accountBackend({
    uid,
    storyId,
    drafts,
    lock: { sealChapter: seal, sealBlock: seal },
    story: () => null,
    setSaveState: () => undefined,
    notify: () => undefined,
    replay: () => backend.replayQueue(),
    loadComments: () => undefined,
  })
  const story = await backend.fetchStory()
  const calls: ReplayCalls = {
    save: (segmentId, payload) => storyApi.saveChapterPack(uid, storyId, segmentId, payload),
    saveStoryPack: (payload) => storyApi.saveStoryPack(uid, storyId, payload),
    fetchChapter: (segmentId) => storyApi.fetchChapterPack(uid, storyId, segmentId),
    fetchStoryPack: () => storyApi.fetchStoryPack(uid, storyId),
  }

  /** The chapter base the page keeps: the head and document of the chapter as last opened or saved. */
  const bases = new Map<string, { manifestId: string, counter: number, doc: ManuscriptDoc | null }>()

  return {
    drafts,
    calls,
    get store() { return backend.workingStore() },
    replay: () => backend.replayQueue(),
    loadStoryPack: () => backend.loadCutBin(),
    /** What the page does before its first chapter: the cut bin, and the offline copy of every chapter fetched behind. */
    prepare: () => backend.prepare(story),
    /** The page is left, as the session leaves it. */
    leave: () => drafts.leave(),
    /** Opens the chapter as the page does; answers the text shown. */
    async open(chapterId: string): Promise<ManuscriptDoc> {
      const chapter = await backend.readChapter(chapterId)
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
        ({ blockId: block.blockId, wordCount: block.wordCount, content: await seal(block.node) })))
      const result = await backend.saver(chapterId).save(order, sealed, base.manifestId, base.counter, countWords(doc))
      if (result.ok) bases.set(chapterId, { manifestId: result.manifestId, counter: result.counter, doc })
      return result
    },
  }
}
