// Chapter savers: where a sealed block edit of the writing page goes. A guest story's edit goes to the story
// file through the local story service; an account story's edit goes into the page's working store and then,
// as the chapter's whole pack, to the web service, or into the draft cache's queue when that cannot be reached.

import { packHead, type ChapterPack, type StoryPack } from '@library/model'
import { isNetworkError, type ChapterHead } from '@library/drafts/draft-cache'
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

/** The chapter packs the page holds: its working store, with the cut bin in it once loaded. */
export interface SaverPacks {
  store(): PackWorkingStore
  cutBinLoaded(): boolean
  /** Loads the cut bin into the working store when it was not; true when it is loaded. */
  loadCutBin(): Promise<boolean>
  /** The server took this pack: it is what the chapter goes back to after a failed save. */
  accepted(chapterId: string, entry: ChapterHead): void | Promise<void>
  /** Puts the chapter in the working store back to the last pack the server accepted. */
  rollback(chapterId: string): Promise<void>
}

/** The web service's calls a save makes. */
export interface SaverService {
  saveChapterPack(chapterId: string, payload: ChapterPackPayload): Promise<PackSaveAnswer<{ manifestId: string, counter: number }>>
  saveStoryPack(payload: StoryPackPayload): Promise<PackSaveAnswer<{ counter: number }>>
  fetchStoryPack(): Promise<{ pack: StoryPack | null, counter: number }>
}

/** The offline queue: what keeps a save the service did not take, and sends it later. */
export interface SaverQueue {
  queueSave(chapterId: string, payload: ChapterPackPayload): Promise<boolean>
  queueStoryPackSave(payload: StoryPackPayload): Promise<boolean>
  /** Whether a save of this chapter the server has not seen still waits. */
  hasPendingSave(chapterId: string): Promise<boolean>
  /** Sends the queue and waits for its outcome. */
  replay(): Promise<ReplayOutcome>
  /** What stopped the last replay that answered "still-offline"; null when none did. */
  lastReplayFailure(): unknown
}

/** What an account chapter saver works with: the session's packs, the service and the offline queue. */
export interface AccountSaverParts {
  packs: SaverPacks
  service: SaverService
  queue: SaverQueue
  /** The save road cannot go on (a cut with no bin to keep it): the chip says the save failed. */
  reportError(): void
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
export async function saveStoryPackForCuts(parts: AccountSaverParts, retried: boolean): Promise<boolean> {
  if (!parts.packs.cutBinLoaded()) {
    console.warn('story pack: cutOccurred but no story pack was ever loaded — refusing to save')
    parts.reportError()
    return false
  }
  const store = parts.packs.store()
  const pack = await store.repackStoryPack()
  const answer = await parts.service.saveStoryPack({ pack: { ...pack, counter: pack.counter + 1 }, base: { counter: pack.counter } })
  if (answer.ok) {
    store.setStoryPackCounter(answer.counter)
    return true
  }
  if (retried) {
    parts.reportError()
    return false
  }
  // Another device saved its cuts meanwhile: the bin takes them before it is sent again over the server's.
  // (A failed fetch is thrown on: the save is queued, and the replay merges the two bins.)
  const server = await parts.service.fetchStoryPack()
  if (server.pack) await store.mergeStoryPack(server.pack)
  store.setStoryPackCounter(server.counter)
  return saveStoryPackForCuts(parts, true)
}

/** Queues the cut bin as it stands in the working store; false when it cannot be. */
async function queueStoryPack({ packs, queue }: AccountSaverParts): Promise<boolean> {
  if (!packs.cutBinLoaded()) {
    console.warn('story pack: cutOccurred offline but no story pack was ever loaded — refusing to queue')
    return false
  }
  const pack = await packs.store().repackStoryPack()
  return queue.queueStoryPackSave({ pack: { ...pack, counter: pack.counter + 1 }, base: { counter: pack.counter } })
}

/** What a replay of a queue holding this save means for the save: still queued, offline or refused, or sent. */
function afterReplay(queue: SaverQueue, outcome: ReplayOutcome, head: { manifestId: string, counter: number }): SaverResult {
  if (outcome === 'conflict') return { ok: false }
  if (outcome !== 'still-offline') return { ok: true, ...head }
  return isNetworkError(queue.lastReplayFailure()) ? { ok: true, ...head, offline: true } : { ok: true, ...head, refused: true }
}

export function accountChapterSaver(chapterId: string, parts: AccountSaverParts): ChapterSaver {
  const { packs, service, queue } = parts
  return {
    async save(order, changed, baseManifestId, baseCounter, wordCount) {
      // A paragraph with history that this edit removes is kept in the cut bin: the bin must be there first.
      if (!packs.cutBinLoaded()) await packs.loadCutBin()
      const applied = await packs.store().applyEdit(chapterId, { order, changed, baseManifestId, baseCounter })
      if (!applied.result.ok || !applied.pack) return { ok: false }
      const payload = { pack: applied.pack, base: { manifestId: baseManifestId, counter: baseCounter }, word_count: wordCount }
      const head = packHead(applied.pack)

      // The working store may stay ahead of the server only while the draft cache holds what the server has
      // not seen; an edit that cannot be queued is taken back out of the store and the save fails.
      const keepQueued = async (): Promise<boolean> => {
        // The cut bin goes first: a chapter without its cut paragraphs may wait only while the bin keeps them.
        const queued = (!applied.cutOccurred || await queueStoryPack(parts)) && await queue.queueSave(chapterId, payload)
        if (!queued) await packs.rollback(chapterId)
        return queued
      }

      // The server has not yet seen this chapter's last queued save, so this one joins it in the queue.
      if (await queue.hasPendingSave(chapterId)) {
        if (!(await keepQueued())) throw new Error('The save could not be queued behind the chapter’s earlier offline save')
        return afterReplay(queue, await queue.replay(), head)
      }

      let refused: unknown = null
      try {
        if (!applied.cutOccurred || await saveStoryPackForCuts(parts, false)) {
          const answer = await service.saveChapterPack(chapterId, payload)
          if (!answer.ok) return { ok: false }
          const saved = { manifestId: answer.manifestId, counter: answer.counter }
          await packs.accepted(chapterId, { pack: applied.pack, ...saved })
          // The service answers again: whatever waits in the queue can follow.
          void queue.replay()
          return { ok: true, ...saved }
        }
        refused = new Error('The story pack could not be saved after a cut')
      } catch (error) {
        refused = error
      }
      if (!(await keepQueued())) {
        if (applied.cutOccurred && !packs.cutBinLoaded()) return { ok: false }
        throw refused
      }
      // A refusal is kept for the next save or replay just as a lost connection is; the chip tells them apart.
      return isNetworkError(refused) ? { ok: true, ...head, offline: true } : { ok: true, ...head, refused: true }
    },
  }
}
