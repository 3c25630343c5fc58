import { beforeEach, describe, expect, it, vi } from 'vitest'

import { storyKeyRing } from '@library/model/keyRing'
import { AUTH_UNAVAILABLE, sendResetEmail, signIn, signOutAndForget } from './auth-actions'

const provider = vi.hoisted(() => ({
  auth: { name: 'auth' } as object | null,
  calls: [] as string[],
  setPersistence: vi.fn(),
  signInWithEmailAndPassword: vi.fn(),
  signOut: vi.fn(),
  sendPasswordResetEmail: vi.fn(),
}))

vi.mock('firebase/auth', () => ({
  indexedDBLocalPersistence: 'LOCAL',
  browserSessionPersistence: 'SESSION',
  setPersistence: provider.setPersistence,
  signInWithEmailAndPassword: provider.signInWithEmailAndPassword,
  signOut: provider.signOut,
  sendPasswordResetEmail: provider.sendPasswordResetEmail,
}))
vi.mock('@shell/session/firebase', () => ({ getClientAuth: () => provider.auth }))

const credentials = { email: 'ada@example.org', password: 'long enough secret' }

beforeEach(() => {
  provider.auth = { name: 'auth' }
  provider.calls = []
  storyKeyRing.clear()
  provider.setPersistence.mockReset().mockImplementation(async (_auth, persistence) => { provider.calls.push(`persist ${persistence}`) })
  provider.signInWithEmailAndPassword.mockReset().mockImplementation(async () => {
    provider.calls.push('sign in')
    return { user: { uid: 'ada' } }
  })
  provider.signOut.mockReset().mockImplementation(async () => {
    provider.calls.push(`sign out, password ${storyKeyRing.getAccountPassword()}`)
  })
  provider.sendPasswordResetEmail.mockReset().mockResolvedValue(undefined)
})

describe('signIn', () => {
  it.each([
    [true, 'persist LOCAL'],
    [false, 'persist SESSION'],
  ])('with remember %s chooses the persistence first, then remembers the password', async (remember, persistence) => {
    await expect(signIn(credentials, remember)).resolves.toEqual({ user: { uid: 'ada' } })
    expect(provider.calls).toEqual([persistence, 'sign in'])
    expect(provider.signInWithEmailAndPassword).toHaveBeenCalledWith(provider.auth, credentials.email, credentials.password)
    expect(storyKeyRing.getAccountPassword()).toBe(credentials.password)
  })

  it('signs in even when the persistence cannot be set', async () => {
    provider.setPersistence.mockRejectedValue(new Error('storage blocked'))
    await signIn(credentials)
    expect(storyKeyRing.getAccountPassword()).toBe(credentials.password)
  })

  it('keeps no password from a refused sign-in', async () => {
    provider.signInWithEmailAndPassword.mockRejectedValue({ code: 'auth/wrong-password' })
    await expect(signIn(credentials)).rejects.toEqual({ code: 'auth/wrong-password' })
    expect(storyKeyRing.getAccountPassword()).toBeNull()
  })

  it('refuses missing credentials before asking anyone', async () => {
    await expect(signIn(undefined)).rejects.toThrow('No credentials provided')
    expect(provider.calls).toEqual([])
  })
})

describe('without a provider', () => {
  it.each([
    ['signIn', () => signIn(credentials)],
    ['signOutAndForget', () => signOutAndForget()],
    ['sendResetEmail', () => sendResetEmail('ada@example.org')],
  ])('%s fails with the auth-unavailable error', async (_, operation) => {
    provider.auth = null
    await expect(operation()).rejects.toEqual({ code: 'app/auth-unavailable', message: 'Authentication is not available right now.' })
    expect(AUTH_UNAVAILABLE.code).toBe('app/auth-unavailable')
  })
})

describe('signOutAndForget', () => {
  it('empties the key ring before the provider hears of it', async () => {
    storyKeyRing.setAccountPassword('secret')
    storyKeyRing.set('story-1', {} as CryptoKey)
    const signingOut = signOutAndForget()
    // Synchronously gone, so a route change right after the call finds nothing.
    expect(storyKeyRing.get('story-1')).toBeNull()
    await signingOut
    expect(provider.calls).toEqual(['sign out, password null'])
  })

  it('forgets the keys even without a provider', async () => {
    provider.auth = null
    storyKeyRing.set('story-1', {} as CryptoKey)
    await expect(signOutAndForget()).rejects.toMatchObject({ code: 'app/auth-unavailable' })
    expect(storyKeyRing.get('story-1')).toBeNull()
  })
})

describe('sendResetEmail', () => {
  it('asks the provider for the mail to that address', async () => {
    await sendResetEmail('ada@example.org')
    expect(provider.sendPasswordResetEmail).toHaveBeenCalledWith(provider.auth, 'ada@example.org')
  })
})
