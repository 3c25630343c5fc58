import { afterEach, describe, expect, it, vi } from 'vitest'
import { onTokenEvent, type UserStateLike } from './auth-watcher'
import { authReadyPromise } from './firebase'

const alice = { uid: 'alice', email: 'alice@example.org', displayName: 'Alice' }

function fakeState(overrides: Partial<UserStateLike> = {}): UserStateLike {
  return {
    uid: null,
    profile: null,
    load: vi.fn(async function (this: UserStateLike, user) {
      this.uid = user.uid
    }),
    clear: vi.fn(),
    ...overrides,
  }
}

afterEach(() => vi.restoreAllMocks())

describe('ID-token events', () => {
  it('resolve the ready promise as soon as the uid is set, before the profile arrives', async () => {
    let finishLoad!: () => void
    const state = fakeState({ load: vi.fn(() => new Promise<void>((resolve) => (finishLoad = resolve))) })
    const cookie = vi.fn()
    const handled = onTokenEvent(alice, state, cookie)
    await authReadyPromise()
    expect(cookie).toHaveBeenCalledWith(true)
    expect(state.load).toHaveBeenCalledWith(alice)
    finishLoad()
    await handled
  })

  it('leave the store alone on a token refresh for the loaded user, but write the cookie again', async () => {
    const state = fakeState({ uid: 'alice', profile: { display_name: 'Alice' } })
    const cookie = vi.fn()
    await onTokenEvent(alice, state, cookie)
    expect(cookie).toHaveBeenCalledWith(true)
    expect(state.load).not.toHaveBeenCalled()
    expect(state.clear).not.toHaveBeenCalled()
  })

  it('load again for the same user while the profile is still missing', async () => {
    const state = fakeState({ uid: 'alice', profile: null })
    await onTokenEvent(alice, state, vi.fn())
    expect(state.load).toHaveBeenCalledOnce()
  })

  it('clear the store and expire the cookie at sign-out', async () => {
    const state = fakeState({ uid: 'alice', profile: {} })
    const cookie = vi.fn()
    await onTokenEvent(null, state, cookie)
    expect(cookie).toHaveBeenCalledWith(false)
    expect(state.clear).toHaveBeenCalledOnce()
  })

  it('log a failed profile load and keep the user signed in', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const failure = new Error('offline')
    const state = fakeState({ load: vi.fn().mockRejectedValue(failure) })
    await expect(onTokenEvent(alice, state, vi.fn())).resolves.toBeUndefined()
    expect(errors).toHaveBeenCalledExactlyOnceWith('Failed to load profile/account', failure)
    expect(state.clear).not.toHaveBeenCalled()
  })
})
