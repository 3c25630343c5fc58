// Protecting an account story with recovery, signed in at the identity provider's emulator through the real client:
// the account password typed in the dialog is checked with the provider before it wraps the story key.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { connectAuthEmulator } from 'firebase/auth'
import { startAuthEmulator } from '../../standin/auth-emulator.mjs'
import { startStandin } from '../../standin/server.mjs'
import { signIn } from '@library/account/auth-actions'
import { storyKeyRing } from '@library/model'
import { storyApi } from '@library/services/story-api'
import { setApiBase } from '@shell/api-base'
import { initFirebaseClient } from '@shell/session/firebase'
import { NOT_ACCOUNT_PASSWORD_TEXT, applyProtection, type ProtectionRequest } from './protection-actions'
import { unlockStory } from './unlock'

vi.setConfig({ testTimeout: 60_000, hookTimeout: 90_000 })

const EMAIL = 'ada@example.com'
const ACCOUNT_PASSWORD = 'long enough secret'
let emulator: Awaited<ReturnType<typeof startAuthEmulator>>
let standin: Awaited<ReturnType<typeof startStandin>>
let uid: string

beforeAll(async () => {
  emulator = await startAuthEmulator()
  standin = await startStandin({ authEmulatorUrl: emulator.url })
  setApiBase(standin.url)
  const signUp = await fetch(`${standin.url}/api/signup`, {
    method: 'POST', body: JSON.stringify({ email: EMAIL, password: ACCOUNT_PASSWORD, display_name: 'Ada' }),
  })
  expect(signUp.status).toBe(200)
  const { auth } = initFirebaseClient({ apiKey: 'standin', projectId: emulator.projectId })
  connectAuthEmulator(auth, emulator.url, { disableWarnings: true })
  uid = (await signIn({ email: EMAIL, password: ACCOUNT_PASSWORD }, false)).user.uid
})
afterAll(async () => {
  storyKeyRing.clear()
  await standin?.close()
  await emulator?.close()
})
// As after a reload: signed in, but the account password no longer remembered.
beforeEach(() => storyKeyRing.clear())

const ask = (story: ProtectionRequest['story'], fields: Partial<ProtectionRequest>) => applyProtection({
  action: 'enable', story, uid, password: 'story secret', confirm: 'story secret', accountPassword: '',
  wantRecovery: true, offlineBlocked: false, flushPending: async () => {}, ...fields,
})

describe('the account password behind story recovery', () => {
  it('refuses a mistyped one when protecting, changes nothing and remembers nothing; the right one recovers', async () => {
    const story = await storyApi.fetchStory(uid, (await storyApi.createStory(uid, 'Harbour')).id)
    expect(await ask(story, { accountPassword: 'long enough secert' })).toEqual({ kind: 'refused', text: NOT_ACCOUNT_PASSWORD_TEXT })
    expect((await storyApi.fetchStory(uid, story.id)).encryption).toBeNull()
    expect(storyKeyRing.getAccountPassword()).toBeNull()

    const outcome = await ask(story, { accountPassword: ACCOUNT_PASSWORD })
    if (outcome.kind !== 'done') throw new Error(`protect failed: ${JSON.stringify(outcome)}`)
    expect(outcome.encryption!.mode).toBe('password_recovery')
    storyKeyRing.clear()
    expect((await unlockStory(outcome.encryption!, 'account', ACCOUNT_PASSWORD)).ok).toBe(true)
  })

  it('refuses a mistyped one when recovery is added to a protected story', async () => {
    const created = await storyApi.fetchStory(uid, (await storyApi.createStory(uid, 'Quay')).id)
    const protectedNow = await ask(created, { wantRecovery: false })
    if (protectedNow.kind !== 'done') throw new Error('protect failed')
    storyKeyRing.set(created.id, protectedNow.key!)
    const story = { ...created, encryption: protectedNow.encryption }
    expect(await ask(story, { action: 'recovery', accountPassword: 'wrong' })).toEqual({ kind: 'refused', text: NOT_ACCOUNT_PASSWORD_TEXT })
    expect((await storyApi.fetchStory(uid, story.id)).encryption).toEqual(protectedNow.encryption)
  })
})
