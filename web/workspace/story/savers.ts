// Chapter savers: where a sealed block edit of the writing page goes. A guest story's edit goes to the story
// file through the local story service; an account story's edit goes into the page's working store and then,
// as the chapter's whole pack, to the web service, or into the draft cache's queue when that cannot be reached.

import type { ChapterPack, ManuscriptDoc, StoryPack } from '@library/model'
import type { ChapterHead } from '@library/drafts/draft-cache'
import type { PackWorkingStore } from '@library/services/pack-working-store'
import type { BlockEdit } from '@library/services/chapter-doc'
import type { ReplayOutcome } from './use-story-drafts'

export type SealedChange = BlockEdit['changed'][number]

/**
 * A save's answer: the chapter's new head, with `offline` when the edit was only queued because the server could
 * not be reached and `refused` when it was queued after the server refused it; {ok: false} for a conflict.
 */
export type SaverResult =
  | { ok: true, manifestId: string, counter: number, offline?: boolean, refused?: boolean }
  | { ok: false }

export interface ChapterSaver {
  save(order: string[], changed: SealedChange[], baseManifestId: string, baseCounter: number, wordCount: number): Promise<SaverResult>
}

type PackSaveAnswer<Head> = ({ ok: true } & Head) | { ok: false, conflict?: unknown }

export interface ChapterPackPayload {
  pack: ChapterPack
  base: { manifestId: string, counter: number }
  word_count: number
}

export interface StoryPackPayload {
  pack: StoryPack
  base: { counter: number }
}

export interface AccountSaverContext {
  packWolds(): PackWorkingStore
  saveChapterPack(chapterId: string, payload: ChapterPackPayload): Promise<PackSaveAnswer<{ manifestId: string, counter: number }>>
  saveStoryPack(payload: StoryPackPayload): Promise<PackSaveAnswer<{ counter: number }>>
  fetchStoryPack(): Promise<{ pack: StoryPack | null, counter: number }>
  cacheSegment(chapterId: string, entry: ChapterHead): void | Promise<void>
  queueSave(chapterId: string, payload: ChapterPackPayload): Promise<boolean>
  queueStoryPackSave(payload: StoryPackPayload): Promise<boolean>
  onBackOnline(): void
  isStoryPackLoaded(): boolean
  /** Loads the story pack into the working store when it was not; true when it is loaded. */
  loadStoryPack(): Promise<boolean>
  reportError(): void
  isNetworkError(error: unknown): boolean
  activeCounter(pack: ChapterPack): { manifestId: string, counter: number }
  /** Whether the draft cache still holds a save of this chapter the server has not seen. */
  hasPendingSave(chapterId: string): Promise<boolean>
  /** Runs the page's replay of the offline queue and waits for its outcome. */
  replay(): Promise<ReplayOutcome>
  /** What stopped the last replay that answered "still-offline"; null when none did. */
  lastReplayFailure(): unknown
  /** Puts the chapter in the working store back to the last pack the server accepted. */
  rollbackChapter(chapterId: string): Promise<void>
}

const BLOCK_ID_TAKEN = 'app/block-id-taken'

/** The ids a save was refused for because the story file already holds them elsewhere; null for any other error. */
export function takenBlockIds(error: unknown): string[] | null {
  const { message, blockIds } = (error ?? {}) as { message?: unknown, blockIds?: unknown }
  if (typeof message !== 'string' || !message.startsWith(BLOCK_ID_TAKEN)) return null
  return Array.isArray(blockIds) ? blockIds.filter((id): id is string => typeof id === 'string') : []
}

type ApplyEdit = (chapterId: string, edit: BlockEdit) => Promise<{ ok: true, counter: number } | { ok: false, conflict?: unknown } | null>

export function guestChapterSaver(chapterId: string, { applyEdit }: { applyEdit: ApplyEdit }): ChapterSaver {
  return {
    async save(order, changed, baseManifestId, baseCounter) {
      // The story file keeps each revision's word count; the chapter's total is not sent.
      const result = await applyEdit(chapterId, { order, changed, baseManifestId, baseCounter })
      if (result === null) throw new Error('applyEdit returned null for a guest story')
      return result.ok ? { ok: true, manifestId: baseManifestId, counter: result.counter } : { ok: false }
    },
  }
}

/** Sends the working store's cut bin after an edit cut blocks with history; false when it cannot be saved. */
export async function saveStoryPackForCuts(ctx: AccountSaverContext, retried: boolean): Promise<boolean> {
  if (!ctx.isStoryPackLoaded()) {
    console.warn('story pack: cutOccurred but no story pack was ever loaded — refusing to save')
    ctx.reportError()
    return false
  }
  const store = ctx.packWolds()
  const pack = await store.repackStoryPack()
  const answer = await ctx.saveStoryPack({ pack: { ...pack, counter: pack.counter + 1 }, base: { counter: pack.counter } })
  if (answer.ok) {
    store.setStoryPackCounter(answer.counter)
    return true
  }
  if (retried) {
    ctx.reportError()
    return false
  }
  // Another device saved its cuts meanwhile: the bin takes them before it is sent again over the server's.
  // (A failed fetch is thrown on: the save is queued, and the replay merges the two bins.)
  const server = await ctx.fetchStoryPack()
  if (server.pack) await store.mergeStoryPack(server.pack)
  store.setStoryPackCounter(server.counter)
  return saveStoryPackForCuts(ctx, true)
}

/** Queues the cut bin as it stands in the working store; false when it cannot be. */
async function queueStoryPack(ctx: AccountSaverContext): Promise<boolean> {
  if (!ctx.isStoryPackLoaded()) {
    console.warn('story pack: cutOccurred offline but no story pack was ever loaded — refusing to queue')
    return false
  }
  const pack = await ctx.packWolds().repackStoryPack()
  return ctx.queueStoryPackSave({ pack: { ...pack, counter: pack.counter + 1 }, base: { counter: pack.counter } })
}

/** What a replay of a queue holding this save means for the save: still queued, offline or refused, or sent. */
function afterReplay(ctx: AccountSaverContext, outcome: ReplayOutcome, head: { manifestId: string, counter: number }): SaverResult {
  if (outcome === 'conflict') return { ok: false }
  if (outcome !== 'still-offline') return { ok: true, ...head }
  return ctx.isNetworkError(ctx.lastReplayFailure()) ? { ok: true, ...head, offline: true } : { ok: true, ...head, refused: true }
}

export function accountChapterSaver(chapterId: string, ctx: AccountSaverContext): ChapterSaver {
  return {
    async save(order, changed, baseManifestId, baseCounter, wordCount) {
      // A paragraph with history that this edit removes is kept in the cut bin: the bin must be there first.
      if (!ctx.isStoryPackLoaded()) await ctx.loadStoryPack()
      const applied = await ctx.packWolds().applyEdit(chapterId, { order, changed, baseManifestId, baseCounter })
      if (!applied.result.ok || !applied.pack) return { ok: false }
      const payload = { pack: applied.pack, base: { manifestId: baseManifestId, counter: baseCounter }, word_count: wordCount }
      const head = ctx.activeCounter(applied.pack)

      // The working store may stay ahead of the server only while the draft cache holds what the server has
      // not seen; an edit that cannot be queued is taken back out of the store and the save fails.
      const queue = async (): Promise<boolean> => {
        // The cut bin goes first: a chapter without its cut paragraphs may wait only while the bin keeps them.
        const queued = (!applied.cutOccurred || await queueStoryPack(ctx)) && await ctx.queueSave(chapterId, payload)
        if (!queued) await ctx.rollbackChapter(chapterId)
        return queued
      }

      // The server has not yet seen this chapter's last queued save, so this one joins it in the queue.
      if (await ctx.hasPendingSave(chapterId)) {
        if (!(await queue())) throw new Error('The save could not be queued behind the chapter’s earlier offline save')
        return afterReplay(ctx, await ctx.replay(), head)
      }

      let refused: unknown = null
      try {
        if (!applied.cutOccurred || await saveStoryPackForCuts(ctx, false)) {
          const answer = await ctx.saveChapterPack(chapterId, payload)
          if (!answer.ok) return { ok: false }
          const saved = { manifestId: answer.manifestId, counter: answer.counter }
          await ctx.cacheSegment(chapterId, { pack: applied.pack, ...saved })
          ctx.onBackOnline()
          return { ok: true, ...saved }
        }
        refused = new Error('The story pack could not be saved after a cut')
      } catch (error) {
        refused = error
      }
      if (!(await queue())) {
        if (applied.cutOccurred && !ctx.isStoryPackLoaded()) return { ok: false }
        throw refused
      }
      // A refusal is kept for the next save or replay just as a lost connection is; the chip tells them apart.
      return ctx.isNetworkError(refused) ? { ok: true, ...head, offline: true } : { ok: true, ...head, refused: true }
    },
  }
}

export interface NewChapterContext {
  isGuest(): boolean
  guestBase(): { manifestId: string, counter: number }
  hydrateAccountBase(chapterId: string): Promise<{ manifestId: string, counter: number }>
  save(chapterId: string, base: { manifestId: string, counter: number }, doc: ManuscriptDoc, wordCount: number): Promise<SaverResult>
}

/** The first save of a chapter the page has just created: every block of the document is new. */
export async function saveNewChapterDoc(
  ctx: NewChapterContext, chapterId: string, doc: ManuscriptDoc, wordCount: number,
): Promise<SaverResult> {
  const base = ctx.isGuest() ? ctx.guestBase() : await ctx.hydrateAccountBase(chapterId)
  return ctx.save(chapterId, base, doc, wordCount)
}
