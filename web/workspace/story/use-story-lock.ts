// The lock gate of a protected story: the story key from the key ring, and sealing and opening of the story's
// texts with it. Without a key a protected story shows the unlock dialog and no chapter.

import { ref } from 'vue'
import {
  addRecovery, isLockedError, isSealed, openEachIfSealed, openIfSealed, openString, sealContent, sealString, storyKeyRing, unwrapContent,
  wrapContent, type NodeJSON, type StoryEncryption,
} from '@library/model'
import type { CommentRecord } from '@shell/api'
import { storyApi } from '@library/services/story-api'

export function useStoryLock(storyId: string) {
  const locked = ref(false)
  const showUnlock = ref(false)

  const storyKey = () => storyKeyRing.get(storyId)

  function raiseGate(): void {
    locked.value = true
    showUnlock.value = true
  }

  /** Raises the gate when the story is protected and no key is unlocked; true when it did. */
  function gateOnLoad(encryption: StoryEncryption | null | undefined): boolean {
    if (!encryption || storyKey()) return false
    raiseGate()
    return true
  }

  function adoptKey(key: CryptoKey): void {
    storyKeyRing.set(storyId, key)
    locked.value = false
    showUnlock.value = false
  }

  const openStored = (value: unknown) => openIfSealed(value, storyKey())
  const openChapter = async (value: unknown) => unwrapContent(await openStored(value))
  const openBlock = openChapter
  /** A chapter's blocks, opened together: a long chapter has thousands. */
  const openBlocks = async (values: readonly unknown[]) => (await openEachIfSealed(values, storyKey())).map(unwrapContent)
  const sealChapter = (doc: NodeJSON) => sealContent(wrapContent(doc), storyKey())
  const sealBlock = sealChapter

  async function openText(value: unknown): Promise<string> {
    if (typeof value === 'string') return value
    if (isSealed(value)) return openString(value, storyKey())
    return String(value ?? '')
  }

  async function openComment(record: CommentRecord): Promise<CommentRecord> {
    const replies = await Promise.all((record.replies ?? []).map(async (reply) => ({ ...reply, body: await openText(reply.body) })))
    return { ...record, body: await openText(record.body), quote: await openText(record.quote), replies } as CommentRecord
  }

  async function sealCommentText(text: string) {
    const key = storyKey()
    return key ? sealString(text, key) : text
  }

  /** A fresh recovery wrap of the key under the remembered account password, saved with the story. */
  async function repairRecovery(uid: string, encryption: StoryEncryption, key: CryptoKey): Promise<StoryEncryption | null> {
    const password = storyKeyRing.getAccountPassword()
    if (!password) return null
    try {
      const repaired = await addRecovery(encryption, key, password)
      await storyApi.saveEncryption(uid, storyId, repaired)
      return repaired
    } catch (error) {
      console.warn('recovery rewrap failed (will retry next unlock):', error)
      return null
    }
  }

  return {
    locked, showUnlock, storyKey, isLockedError, gateOnLoad, raiseGate, adoptKey, openStored, openChapter, sealChapter,
    sealBlock, openBlock, openBlocks, openText, openComment, sealCommentText, repairRecovery,
  }
}
