// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

import { useUserState, type SessionUser } from './user-state'
import { useWorkspace } from './use-workspace'
import { LOCAL_STORIES_FLAG } from './workspace'

const api = vi.hoisted(() => ({ fetchProfile: vi.fn(), fetchAccount: vi.fn() }))
vi.mock('@shell/api', () => api)

const alice: SessionUser = { uid: 'alice', email: 'alice@example.org', displayName: 'Alice' }
const bob: SessionUser = { uid: 'bob', email: 'bob@example.org', displayName: 'Bob' }

/** A fetch that answers when the test says so. */
function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  api.fetchProfile.mockReset().mockImplementation(async (uid: string) => ({ display_name: `${uid} profile` }))
  api.fetchAccount.mockReset().mockResolvedValue({ plan: 'free' })
})

afterEach(() => {
  delete window.__INKWOLD_IPC__
})

describe('user-state getters', () => {
  it.each([
    // desktop host, guest flag, signed-in uid → hasUser, isGuest, workspaceUid
    [true, false, null, false, true, 'local'],
    [false, false, null, false, false, null],
    [false, true, null, false, true, 'local'],
    [true, false, 'alice', true, false, 'alice'],
    [false, true, 'alice', true, false, 'alice'],
    [false, false, 'alice', true, false, 'alice'],
  ] as const)('host %s, flag %s, uid %s', (host, flag, uid, hasUser, isGuest, workspaceUid) => {
    if (host) window.__INKWOLD_IPC__ = { invoke: async () => null }
    if (flag) localStorage.setItem(LOCAL_STORIES_FLAG, '1')
    const state = useUserState()
    state.uid = uid
    expect({ hasUser: state.hasUser, isGuest: state.isGuest, workspaceUid: state.workspaceUid }).toEqual({ hasUser, isGuest, workspaceUid })
    const workspace = useWorkspace()
    expect({ uid: workspace.uid.value, isGuest: workspace.isGuest.value }).toEqual({ uid: workspaceUid, isGuest })
  })

  it('reads the guest flag when uid changes, not when the flag does', () => {
    const state = useUserState()
    expect(state.workspaceUid).toBeNull()
    localStorage.setItem(LOCAL_STORIES_FLAG, '1')
    expect(state.workspaceUid).toBeNull()
    state.uid = 'alice'
    state.uid = null
    expect(state.workspaceUid).toBe('local')
  })
})

describe('user-state load', () => {
  it('sets the identity at once, then the profile, then the account', async () => {
    const profile = deferred<object>()
    api.fetchProfile.mockReturnValue(profile.promise)
    const state = useUserState()
    const loading = state.load(alice)
    expect([state.uid, state.email, state.displayName, state.profile]).toEqual(['alice', 'alice@example.org', 'Alice', null])
    expect(api.fetchAccount).not.toHaveBeenCalled()
    profile.resolve({ display_name: 'A' })
    await loading
    expect(state.profile).toEqual({ display_name: 'A' })
    expect(state.account).toEqual({ plan: 'free' })
  })

  it('keeps an empty account answer as null', async () => {
    api.fetchAccount.mockResolvedValue(undefined)
    const state = useUserState()
    await state.load(alice)
    expect(state.account).toBeNull()
  })

  it('keeps the fields set so far when a fetch fails', async () => {
    api.fetchAccount.mockRejectedValue(new Error('offline'))
    const state = useUserState()
    await expect(state.load(alice)).rejects.toThrow('offline')
    expect(state.uid).toBe('alice')
    expect(state.profile).toEqual({ display_name: 'alice profile' })
    expect(state.account).toBeNull()
  })

  it('never puts a slow profile under the next user', async () => {
    const slow = deferred<object>()
    api.fetchProfile.mockImplementation(async (uid: string) => (uid === 'alice' ? slow.promise : { display_name: 'Bob' }))
    const state = useUserState()
    const first = state.load(alice)
    await state.load(bob)
    slow.resolve({ display_name: 'Alice' })
    await first
    expect(state.uid).toBe('bob')
    expect(state.profile).toEqual({ display_name: 'Bob' })
  })

  it('drops a load that finishes after sign-out', async () => {
    const slow = deferred<object>()
    api.fetchProfile.mockReturnValue(slow.promise)
    const state = useUserState()
    const loading = state.load(alice)
    state.clear()
    slow.resolve({ display_name: 'Alice' })
    await loading
    expect([state.uid, state.profile, state.account]).toEqual([null, null, null])
  })
})

describe('user-state edits', () => {
  it('patches a loaded profile shallowly and ignores a patch before it loads', async () => {
    const state = useUserState()
    state.applyProfilePatch({ display_name: 'too early' })
    expect(state.profile).toBeNull()
    api.fetchProfile.mockResolvedValue({ display_name: 'A', genres: ['fantasy', 'crime'] })
    await state.load(alice)
    state.applyProfilePatch({ genres: ['poetry'] })
    expect(state.profile).toEqual({ display_name: 'A', genres: ['poetry'] })
  })

  it('clears every field and tells who is signed in', async () => {
    const state = useUserState()
    await state.load(alice)
    expect(state.isSignedInAsUser('alice')).toBe(true)
    expect(state.isSignedInAsUser('bob')).toBe(false)
    state.clear()
    expect(state.$state).toEqual({ uid: null, email: null, displayName: null, profile: null, account: null })
  })
})
