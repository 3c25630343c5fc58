// Unlocking a protected story with its own password or, when it has recovery, the account password.

import { storyKeyRing, unlockWithPassword, unlockWithRecovery, type StoryEncryption } from '@library/model'

export const ENTER_ACCOUNT_PASSWORD_TEXT = 'Enter your account password.'
export const WRONG_ACCOUNT_PASSWORD_TEXT = "That account password doesn't unlock this story. If you've reset your account password since setting this up, use the story password once to repair recovery."
export const WRONG_PASSWORD_TEXT = 'Wrong password.'

export type UnlockWay = 'story' | 'account'

export type UnlockOutcome =
  | { ok: true, key: CryptoKey, repairRecovery: boolean }
  | { ok: false, text: string }

async function withAccountPassword(record: StoryEncryption, typed: string): Promise<UnlockOutcome> {
  const remembered = storyKeyRing.getAccountPassword()
  const password = remembered ?? (typed || null)
  if (!password) return { ok: false, text: ENTER_ACCOUNT_PASSWORD_TEXT }
  try {
    const key = await unlockWithRecovery(record, password)
    if (!remembered) storyKeyRing.setAccountPassword(password)
    return { ok: true, key, repairRecovery: false }
  } catch {
    return { ok: false, text: WRONG_ACCOUNT_PASSWORD_TEXT }
  }
}

/** After a story-password unlock: does the recovery wrap still open with the remembered account password? */
async function recoveryNeedsRepair(record: StoryEncryption): Promise<boolean> {
  const remembered = storyKeyRing.getAccountPassword()
  if (!record.recovery || !remembered) return false
  try {
    await unlockWithRecovery(record, remembered)
    return false
  } catch {
    return true
  }
}

/** Only reads: a wrong password changes nothing, here or in the story. */
export async function unlockStory(record: StoryEncryption, way: UnlockWay, password: string): Promise<UnlockOutcome> {
  if (way === 'account') return withAccountPassword(record, password)
  let key: CryptoKey
  try {
    key = await unlockWithPassword(record, password)
  } catch {
    return { ok: false, text: WRONG_PASSWORD_TEXT }
  }
  return { ok: true, key, repairRecovery: await recoveryNeedsRepair(record) }
}
