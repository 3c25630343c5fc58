// Where approvals are stored: a guest story's passes go to its story file one block at a time; an account
// story's go into the page's working store and reach the web service as one upload of the chapter's pack.

import type { ChapterPack } from '@library/model'
import type { PackWorkingStore } from '@library/services/pack-working-store'

export type PassMode = 'mark' | 'unmark'

export interface ChapterHeadRef {
  manifestId: string
  counter: number
}

/**
 * A recorded pass action: the chapter's new head where the store gave one and, per unmarked block, whether an
 * older revision of it is still approved. {ok: false}: the service refused the chapter as out of date.
 */
export type PassOutcome =
  | { ok: true, manifestId?: string, counter?: number, pack?: ChapterPack, everPassed: Map<string, boolean> }
  | { ok: false }

export interface PassRecorder {
  record(mode: PassMode, chapterId: string, blockIds: readonly string[], base: ChapterHeadRef, wordCount: number): Promise<PassOutcome>
}

type GuestHead = ChapterHeadRef & { everPassed?: boolean }

export interface GuestPassCalls {
  recordPass(chapterId: string, blockId: string): Promise<GuestHead | null>
  removePass(chapterId: string, blockId: string): Promise<GuestHead | null>
}

export function guestPassRecorder(calls: GuestPassCalls): PassRecorder {
  return {
    async record(mode, chapterId, blockIds) {
      const everPassed = new Map<string, boolean>()
      let head: GuestHead | null = null
      for (const blockId of blockIds) {
        head = await (mode === 'mark' ? calls.recordPass(chapterId, blockId) : calls.removePass(chapterId, blockId))
        if (!head) throw new Error('The story service has no passes for this story')
        if (head.everPassed !== undefined) everPassed.set(blockId, head.everPassed)
      }
      return { ok: true, manifestId: head?.manifestId, counter: head?.counter, everPassed }
    },
  }
}

type PackSaveAnswer = { ok: true, manifestId: string, counter: number } | { ok: false, conflict?: unknown }

export interface AccountPassCalls {
  store(): PackWorkingStore
  saveChapterPack(chapterId: string, payload: { pack: ChapterPack, base: ChapterHeadRef, word_count: number }): Promise<PackSaveAnswer>
  /** Whether the draft cache still holds a save of this chapter the server has not seen. */
  hasPendingSave(chapterId: string): Promise<boolean>
  /** Sends the offline queue; settles with its outcome. */
  replay(): Promise<unknown>
}

export const PASS_BEHIND_QUEUE_TEXT = 'The chapter’s offline save has not reached the server yet, so its proofreading marks cannot be sent.'

export function accountPassRecorder(calls: AccountPassCalls): PassRecorder {
  return {
    async record(mode, chapterId, blockIds, base, wordCount) {
      // The page's base is ahead of the server while an offline save waits; marks sent against it would only
      // come back as a conflict, and marks are never queued, so the queue goes first.
      if (await calls.hasPendingSave(chapterId)) {
        await calls.replay()
        if (await calls.hasPendingSave(chapterId)) throw new Error(PASS_BEHIND_QUEUE_TEXT)
      }
      const store = calls.store()
      const everPassed = new Map<string, boolean>()
      for (const blockId of blockIds) {
        if (mode === 'mark') {
          await store.recordPass(chapterId, blockId)
          everPassed.set(blockId, true)
        } else {
          everPassed.set(blockId, (await store.removePass(chapterId, blockId)).everPassed)
        }
      }
      const pack = await store.repackChapter(chapterId)
      const answer = await calls.saveChapterPack(chapterId, { pack, base, word_count: wordCount })
      if (!answer.ok) return { ok: false }
      return { ok: true, manifestId: answer.manifestId, counter: answer.counter, pack, everPassed }
    },
  }
}
