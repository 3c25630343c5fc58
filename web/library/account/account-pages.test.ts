// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'

import { useUserState } from '@shell/session/user-state'
import LoginBox from './LoginBox.vue'
import ResetPasswordPage from './ResetPasswordPage.vue'
import SignUpPage from './SignUpPage.vue'
import { buttonNamed, mountPage, settle } from './testing/mount-page'

const actions = vi.hoisted(() => ({ signIn: vi.fn(), signOutAndForget: vi.fn(), sendResetEmail: vi.fn() }))
const api = vi.hoisted(() => ({ signUp: vi.fn() }))
vi.mock('./auth-actions', () => actions)
vi.mock('@shell/api', () => api)

type Mounted = Awaited<ReturnType<typeof mountPage>>
let mounted: Mounted | null = null

async function open(component: Parameters<typeof mountPage>[0], path: string): Promise<Mounted> {
  mounted = await mountPage(component, { path })
  return mounted
}

async function type(label: string, text: string): Promise<void> {
  const field = Array.from(document.querySelectorAll('.v-input')).find((input) => input.querySelector('label')?.textContent?.trim() === label)
  const input = field?.querySelector('input')
  if (!input) throw new Error(`no field "${label}"`)
  input.value = text
  input.dispatchEvent(new Event('input'))
  await nextTick()
}

const alerts = (kind: string) => Array.from(document.querySelectorAll(`.v-alert.bg-${kind}, .v-alert.text-${kind}`)).map((alert) => alert.textContent?.trim())

beforeEach(() => {
  localStorage.clear()
  vi.spyOn(console, 'error').mockImplementation(() => {})
  actions.signIn.mockReset().mockResolvedValue({ user: { uid: 'ada' } })
  actions.signOutAndForget.mockReset().mockResolvedValue(undefined)
  actions.sendResetEmail.mockReset().mockResolvedValue(undefined)
  api.signUp.mockReset().mockResolvedValue({ uid: 'new-uid' })
})

afterEach(() => {
  mounted?.wrapper.unmount()
  mounted = null
  vi.restoreAllMocks()
})

describe('LoginBox', () => {
  it('signs in with the typed address and the persistence choice, then opens the last story', async () => {
    localStorage.setItem('iw-last-story:ada', 'story-7')
    const { router } = await open(LoginBox, '/login')
    await type('Email', 'ada@example.org')
    await type('Password', 'long enough secret')
    document.querySelector<HTMLInputElement>('input[type=checkbox]')!.click()
    await nextTick()
    buttonNamed(document, 'Sign In').click()
    await settle()
    expect(actions.signIn).toHaveBeenCalledWith({ email: 'ada@example.org', password: 'long enough secret' }, false)
    expect(router.currentRoute.value.path).toBe('/stories/story-7')
  })

  it.each([
    [{ code: 'auth/wrong-password' }, 'Incorrect password.', true],
    [{ code: 'auth/invalid-credential' }, 'auth/invalid-credential', false],
  ])('shows a refused sign-in %j', async (error, message, hint) => {
    actions.signIn.mockRejectedValue(error)
    const { router } = await open(LoginBox, '/login')
    buttonNamed(document, 'Sign In').click()
    await settle()
    expect(alerts('error')).toEqual([message])
    expect(document.body.textContent?.includes('Forgot your password?')).toBe(hint)
    expect(console.error).toHaveBeenCalledWith('Sign in failed', error)
    expect(router.currentRoute.value.path).toBe('/login')
    // A click on the alert clears it.
    document.querySelector<HTMLElement>('.v-alert')!.click()
    await nextTick()
    expect(alerts('error')).toEqual([])
  })

  it('signed in, offers Sign Out with the fields locked; Sign Out starts forgetting before it leaves', async () => {
    let routeAtSignOut = ''
    const { router } = await open(LoginBox, '/reset')
    actions.signOutAndForget.mockImplementation(() => {
      routeAtSignOut = router.currentRoute.value.path
      return new Promise(() => {})
    })
    useUserState().uid = 'ada'
    await nextTick()
    expect(Array.from(document.querySelectorAll('input')).every((input) => input.disabled)).toBe(true)
    buttonNamed(document, 'Sign Out').click()
    await settle()
    expect(routeAtSignOut).toBe('/reset')
    expect(router.currentRoute.value.path).toBe('/login')
  })

  it('leads to the sign-up page', async () => {
    const { router } = await open(LoginBox, '/login')
    buttonNamed(document, 'Sign Up').click()
    await settle()
    expect(router.currentRoute.value.path).toBe('/signup')
  })
})

describe('sign-up page', () => {
  async function fill(fields: Record<string, string>) {
    for (const [label, text] of Object.entries(fields)) await type(label, text)
  }
  const complete = { 'Email': 'ada@example.org', 'Password': 'long enough', 'Confirm Password': 'long enough', 'Display Name': 'Ada' }

  it('lists every failed check and sends nothing; a key press clears them', async () => {
    await open(SignUpPage, '/signup')
    await fill({ 'Email': 'ada@', 'Password': '1234567', 'Confirm Password': 'other' })
    buttonNamed(document, 'Sign Up').click()
    await settle()
    expect(alerts('error')).toEqual([
      'Please enter a valid email address.',
      'Please enter a display name.',
      'Please enter a password with at least 8 characters.',
      'Passwords do not match.',
    ])
    expect(api.signUp).not.toHaveBeenCalled()
    document.querySelector<HTMLElement>('.v-alert')!.click()
    await nextTick()
    expect(alerts('error')).toHaveLength(3)
    document.querySelector('input')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }))
    await nextTick()
    expect(alerts('error')).toEqual([])
  })

  it('creates the account, signs in and opens the new profile', async () => {
    const { router } = await open(SignUpPage, '/signup')
    await fill(complete)
    buttonNamed(document, 'Sign Up').click()
    await settle()
    expect(api.signUp).toHaveBeenCalledWith({ email: 'ada@example.org', password: 'long enough', display_name: 'Ada' })
    expect(actions.signIn).toHaveBeenCalledWith({ email: 'ada@example.org', password: 'long enough' })
    expect(router.currentRoute.value.path).toBe('/new-uid/profile')
  })

  it.each([
    ['a taken address', () => api.signUp.mockRejectedValue({ statusCode: 409 }), 'ada@example.org is already in use.', true],
    ['a provider without set-up', () => actions.signIn.mockRejectedValue({ code: 'app/auth-unavailable' }), 'app/auth-unavailable', false],
  ])('shows %s', async (_, fail, message, hint) => {
    fail()
    const { router } = await open(SignUpPage, '/signup')
    await fill(complete)
    buttonNamed(document, 'Sign Up').click()
    await settle()
    expect(alerts('error')).toEqual([message])
    expect(document.body.textContent?.includes('Forgot your password?')).toBe(hint)
    expect(router.currentRoute.value.path).toBe('/signup')
  })
})

describe('reset page', () => {
  const sentText = 'If an account exists for that email, a password reset link has been sent.'

  it.each([
    ['a known address', undefined],
    ['an unknown address', { code: 'auth/user-not-found' }],
    ['a failure without a code', new Error('quiet')],
  ])('says the same for %s and hides the form', async (_, failure) => {
    if (failure) actions.sendResetEmail.mockRejectedValue(failure)
    await open(ResetPasswordPage, '/reset')
    await type('Email', 'ada@example.org')
    buttonNamed(document, 'Send Reset Email').click()
    await settle()
    expect(actions.sendResetEmail).toHaveBeenCalledWith('ada@example.org')
    expect(alerts('success')).toEqual([sentText])
    expect(document.querySelector('input')).toBeNull()
  })

  it.each([
    ['an invalid address', 'ada@', undefined, 'Please enter a valid email address.'],
    ['a refused request', 'ada@example.org', { code: 'auth/too-many-requests' }, 'auth/too-many-requests'],
  ])('shows %s as an error and keeps the form', async (_, email, failure, message) => {
    if (failure) actions.sendResetEmail.mockRejectedValue(failure)
    await open(ResetPasswordPage, '/reset')
    await type('Email', email)
    buttonNamed(document, 'Send Reset Email').click()
    await settle()
    expect(alerts('error')).toEqual([message])
    expect(document.querySelector('input')).not.toBeNull()
  })
})
