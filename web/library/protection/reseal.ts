// Resealing: every chapter of a story rewritten from one sealing to another (a key to none, none to a key), so that
// switching protection on or off leaves no text behind under the sealing it no longer has.

import {
  isSealed, openEnvelope, openIfSealed, openString, sealContent, sealEnvelope, sealString, unwrapContent,
  type PackRevision, type SealedEnvelope, type StoredContent,
} from '@library/model'
import { getLocalStoryService } from '@library/services/local-story-service'
import { storyApi, type WorkspaceUid } from '@library/services/story-api'
import type { CommentRecord, FullStoryRecord, SegmentRecord } from '@shell/api'
import { LOCAL_WORKSPACE } from '@shell/session/workspace'

/** The key the text is sealed with now and the one it gets; null is no key (compressed, readable). */
export interface Sealing {
  from: CryptoKey | null
  to: CryptoKey | null
}

export interface ResealTarget {
  uid: WorkspaceUid
  story: Pick<FullStoryRecord, 'id' | 'segments' | 'deleted' | 'book_meta'>
}

/** The chapters a reseal walks: the live ones in story order, then the bin, whose chapters can be restored. */
export function resealChapters(story: ResealTarget['story']): SegmentRecord[] {
  return [...story.segments, ...(story.deleted ?? [])]
}

/** Stored content opened with the old key and sealed with the new one; content that cannot be read fails. */
async function resealStored(value: unknown, sealing: Sealing): Promise<SealedEnvelope> {
  const opened = await openIfSealed(value, sealing.from)
  unwrapContent(opened)
  return sealContent(opened as StoredContent, sealing.to)
}

async function resealRevisions(revisions: readonly PackRevision[], sealing: Sealing): Promise<PackRevision[]> {
  return Promise.all(revisions.map(async (revision) => ({ ...revision, content: await resealStored(revision.content, sealing) })))
}

/** A text of the story (comment, plan text): sealed ones are opened, and the plain text sealed again when there is a key. */
export async function resealText<T>(value: T, sealing: Sealing): Promise<string | SealedEnvelope | T> {
  if (!isSealed(value) && typeof value !== 'string') return value
  const plain = isSealed(value) ? await openString(value, sealing.from) : value as string
  if (plain === '' || !sealing.to) return plain
  return sealString(plain, sealing.to)
}

/** The story dictionary's data: sealed under the story key when there is one, else the plain object. */
async function resealDictionaryData(data: unknown, sealing: Sealing): Promise<unknown> {
  const plain = isSealed(data) ? await openEnvelope(data, sealing.from) : data
  return sealing.to ? sealEnvelope(plain, sealing.to) : plain
}

/**
 * A story file is rewritten whole, in one transaction and in place: every revision, the history and the cut bin
 * included, and the story dictionary, so no earlier text stays readable after protecting, none is stranded under a
 * forgotten key after removing, and a failure leaves the file exactly as it was.
 */
export async function resealGuestStory(storyId: string, sealing: Sealing): Promise<void> {
  await getLocalStoryService().rewriteRevisionContents(storyId,
    (content) => resealStored(content, sealing), (data) => resealDictionaryData(data, sealing))
}

/** Every revision of the pack, history included, so no earlier version stays under the old sealing. */
export async function resealAccountChapterPack(uid: WorkspaceUid, storyId: string, segment: SegmentRecord, sealing: Sealing): Promise<void> {
  const fetched = await storyApi.fetchChapterPack(uid, storyId, segment.id)
  const pack = { ...fetched.pack, revisions: await resealRevisions(fetched.pack.revisions, sealing) }
  const answer = await storyApi.saveChapterPack(uid, storyId, segment.id, {
    pack, base: { manifestId: fetched.manifestId, counter: fetched.counter }, word_count: segment.word_count ?? 0,
  })
  if (!answer.ok) throw new Error(`resealAccountChapterPack: save conflict on segment ${segment.id}`)
}

export async function resealAccountStoryPack(uid: WorkspaceUid, storyId: string, sealing: Sealing): Promise<void> {
  const { pack, counter } = await storyApi.fetchStoryPack(uid, storyId)
  if (!pack) return
  const resealed = { ...pack, revisions: await resealRevisions(pack.revisions, sealing), counter: pack.counter + 1 }
  const answer = await storyApi.saveStoryPack(uid, storyId, { pack: resealed, base: { counter } })
  if (!answer.ok) throw new Error('resealAccountStoryPack: save conflict')
}

async function resealComment(comment: CommentRecord, sealing: Sealing) {
  return {
    body: await resealText(comment.body, sealing),
    quote: await resealText(comment.quote, sealing),
    replies: await Promise.all((comment.replies ?? []).map(async (reply) => ({
      author_uid: reply.author_uid, body: await resealText(reply.body, sealing), created_at: reply.created_at,
    }))),
  } as Pick<CommentRecord, 'body' | 'quote' | 'replies'>
}

async function resealComments(uid: WorkspaceUid, storyId: string, segmentId: string, sealing: Sealing): Promise<void> {
  for (const comment of await storyApi.listComments(uid, storyId, segmentId)) {
    await storyApi.editComment(uid, storyId, comment.id, await resealComment(comment, sealing))
  }
}

/** The chapter's plan texts; only the ones it has are written. */
async function resealPlanTexts(uid: WorkspaceUid, storyId: string, segment: SegmentRecord, sealing: Sealing): Promise<void> {
  const patch: Record<string, unknown> = {}
  for (const field of ['synopsis', 'notes'] as const) {
    if (isSealed(segment[field]) || (typeof segment[field] === 'string' && segment[field] !== '')) {
      patch[field] = await resealText(segment[field], sealing)
    }
  }
  if (Object.keys(patch).length === 0) return
  await storyApi.saveSegmentMeta(uid, storyId, segment.id, patch)
  Object.assign(segment, patch)
}

/** Book metadata is stored sealed as the JSON text of the object, and plain as the object itself. */
async function resealBookMeta(uid: WorkspaceUid, story: ResealTarget['story'], sealing: Sealing): Promise<void> {
  const stored = story.book_meta
  if (stored === undefined || stored === null) return
  const meta = isSealed(stored) ? JSON.parse(await openString(stored, sealing.from)) as unknown : stored
  const next = sealing.to ? await sealString(JSON.stringify(meta), sealing.to) : meta
  await storyApi.saveStoryMeta(uid, story.id, { book_meta: next })
  story.book_meta = next
}

/**
 * Rewrites the story chapter by chapter under the new sealing, reporting the share done as a rounded percentage.
 * A failure stops the walk: chapters already written have the new sealing, the rest the old one. The story record
 * given (the page's own) takes each plan text and the book metadata in the form just stored, so the page never
 * holds a text sealed under a key it is about to forget.
 */
export async function resealStory(target: ResealTarget, sealing: Sealing, onProgress: (percent: number) => void = () => {}): Promise<void> {
  const { uid, story } = target
  const guest = uid === LOCAL_WORKSPACE
  if (guest) await resealGuestStory(story.id, sealing)
  const chapters = resealChapters(story)
  for (const [index, segment] of chapters.entries()) {
    if (!guest) {
      await resealAccountChapterPack(uid, story.id, segment, sealing)
      await resealComments(uid, story.id, segment.id, sealing)
    }
    await resealPlanTexts(uid, story.id, segment, sealing)
    onProgress(Math.round(((index + 1) / chapters.length) * 100))
  }
  if (!guest) await resealAccountStoryPack(uid, story.id, sealing)
  await resealBookMeta(uid, story, sealing)
}
