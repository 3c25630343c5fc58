// What the protection dialog's main button does: protect a story, change its password, switch account-password
// recovery, or remove protection. Refusals come back as the sentence to show; failures as the state the story is
// really in, so the page can follow what was stored.

import { isAccountPassword } from '@library/account/auth-actions'
import {
  addRecovery, createStoryEncryption, rewrapPassword, storyKeyRing, type StoryEncryption,
} from '@library/model'
import { storyApi, type WorkspaceUid } from '@library/services/story-api'
import type { FullStoryRecord } from '@shell/api'
import { LOCAL_WORKSPACE } from '@shell/session/workspace'
import { resealStory } from './reseal'

export type ProtectionAction = 'enable' | 'change' | 'recovery' | 'remove'

export const OFFLINE_TEXT = 'You have offline changes waiting to sync. Reconnect and let them sync before changing protection.'
export const SHARED_TEXT = 'This story is shared — stop sharing it (Share dialog) before encrypting.'
export const SHORT_TEXT = 'Use at least 8 characters.'
export const MISMATCH_TEXT = "Passwords don't match."
export const ACCOUNT_PASSWORD_TEXT = 'Enter your account password to enable recovery.'
export const NOT_ACCOUNT_PASSWORD_TEXT = 'Wrong account password.'
export const UNCHECKED_ACCOUNT_PASSWORD_TEXT = "Couldn't check your account password. Check your connection and try again."
export const UNLOCK_FIRST_TEXT = 'Unlock the story first.'
export const FAILED_TEXT = 'Something went wrong applying the change. Your story is still readable — try again.'

export const MIN_PASSWORD_LENGTH = 8

export type ProtectedStory = Pick<FullStoryRecord, 'id' | 'encryption' | 'segments' | 'deleted' | 'book_meta' | 'shared_uids' | 'share_token'>

export interface ProtectionRequest {
  action: ProtectionAction
  story: ProtectedStory
  uid: WorkspaceUid
  password: string
  confirm: string
  /** The account password typed in the dialog, if any. */
  accountPassword: string
  wantRecovery: boolean
  offlineBlocked: boolean
  flushPending: () => Promise<void>
  onProgress?: (percent: number) => void
}

/** The story's protection as stored: its record and the key that opens it (both null when unprotected). */
export interface ProtectionState {
  encryption: StoryEncryption | null
  key: CryptoKey | null
}

export type ProtectionOutcome =
  | { kind: 'refused', text: string }
  | ({ kind: 'done' } & ProtectionState)
  /** `stored` is the state the story was left in when anything was written, else null (nothing changed). */
  | { kind: 'failed', error: unknown, stored: ProtectionState | null }

class Refusal extends Error {}

function checkNewPassword(password: string, confirm: string): void {
  if (password.length < MIN_PASSWORD_LENGTH) throw new Refusal(SHORT_TEXT)
  if (password !== confirm) throw new Refusal(MISMATCH_TEXT)
}

/**
 * The remembered account password, else the typed one once the identity provider confirms it (a mistyped one would
 * make a recovery copy nothing opens), remembered from then on; else a refusal.
 */
async function accountPasswordForRecovery(typed: string): Promise<string> {
  const remembered = storyKeyRing.getAccountPassword()
  if (remembered) return remembered
  if (!typed) throw new Refusal(ACCOUNT_PASSWORD_TEXT)
  let confirmed: boolean
  try {
    confirmed = await isAccountPassword(typed)
  } catch (error) {
    console.warn('account password check failed:', error)
    throw new Refusal(UNCHECKED_ACCOUNT_PASSWORD_TEXT)
  }
  if (!confirmed) throw new Refusal(NOT_ACCOUNT_PASSWORD_TEXT)
  storyKeyRing.setAccountPassword(typed)
  return typed
}

function unlockedKey(story: ProtectedStory): CryptoKey {
  const key = storyKeyRing.get(story.id)
  if (!key || !story.encryption) throw new Refusal(UNLOCK_FIRST_TEXT)
  return key
}

/** A failed "enable" is undone: the chapters written so far go back to readable text and the record is withdrawn. */
async function undoEnable(request: ProtectionRequest, record: StoryEncryption, key: CryptoKey): Promise<ProtectionState> {
  const { uid, story } = request
  try {
    await resealStory({ uid, story }, { from: key, to: null })
    await storyApi.saveEncryption(uid, story.id, null)
    return { encryption: null, key: null }
  } catch (error) {
    // The record stays saved and the key with the page, so every chapter opens with the new password.
    console.error('protection undo failed; the story stays protected with the new password:', error)
    return { encryption: record, key }
  }
}

async function enable(request: ProtectionRequest, track: { stored: ProtectionState | null }): Promise<ProtectionState> {
  const { story, uid } = request
  if ((story.shared_uids?.length ?? 0) > 0 || story.share_token) throw new Refusal(SHARED_TEXT)
  checkNewPassword(request.password, request.confirm)
  const account = request.wantRecovery && uid !== LOCAL_WORKSPACE ? await accountPasswordForRecovery(request.accountPassword) : null
  const { record, key } = await createStoryEncryption(request.password, account)
  await storyApi.saveEncryption(uid, story.id, record)
  // From here on chapters may be sealed under the new key: a failure must not leave that key only in this function.
  track.stored = { encryption: record, key }
  try {
    await resealStory({ uid, story }, { from: null, to: key }, request.onProgress)
  } catch (error) {
    track.stored = await undoEnable(request, record, key)
    throw error
  }
  return { encryption: record, key }
}

async function change(request: ProtectionRequest): Promise<ProtectionState> {
  const key = unlockedKey(request.story)
  checkNewPassword(request.password, request.confirm)
  const record = await rewrapPassword(request.story.encryption!, key, request.password)
  await storyApi.saveEncryption(request.uid, request.story.id, record)
  return { encryption: record, key }
}

async function recovery(request: ProtectionRequest): Promise<ProtectionState> {
  const key = unlockedKey(request.story)
  const current = request.story.encryption!
  let record: StoryEncryption
  if (current.mode === 'password_recovery') {
    const { recovery: _dropped, ...rest } = current
    record = { ...rest, mode: 'password' }
  } else {
    const account = await accountPasswordForRecovery(request.accountPassword)
    record = await addRecovery(current, key, account)
  }
  await storyApi.saveEncryption(request.uid, request.story.id, record)
  return { encryption: record, key }
}

/** Text first, record last: until the record goes, the key (still kept) opens both what is done and what is not. */
async function remove(request: ProtectionRequest, track: { stored: ProtectionState | null }): Promise<ProtectionState> {
  const key = unlockedKey(request.story)
  track.stored = { encryption: request.story.encryption, key }
  await resealStory({ uid: request.uid, story: request.story }, { from: key, to: null }, request.onProgress)
  await storyApi.saveEncryption(request.uid, request.story.id, null)
  storyKeyRing.delete(request.story.id)
  return { encryption: null, key: null }
}

export async function applyProtection(request: ProtectionRequest): Promise<ProtectionOutcome> {
  if (request.action !== 'change' && request.offlineBlocked) return { kind: 'refused', text: OFFLINE_TEXT }
  await request.flushPending()
  const track: { stored: ProtectionState | null } = { stored: null }
  try {
    const state = request.action === 'enable' ? await enable(request, track)
      : request.action === 'change' ? await change(request)
        : request.action === 'recovery' ? await recovery(request)
          : await remove(request, track)
    return { kind: 'done', ...state }
  } catch (error) {
    if (error instanceof Refusal) return { kind: 'refused', text: error.message }
    return { kind: 'failed', error, stored: track.stored }
  }
}
