import { describe, expect, it } from 'vitest'
import { resetFailure, signInFailure, signUpFailure, signUpProblems } from './account-forms'

const good = { email: 'ada@example.org', password: '12345678', passwordconfirm: '12345678', display_name: 'Ada' }

describe('sign-up checks', () => {
  it.each([
    ['a complete form', good, []],
    ['everything wrong, in the page order', { email: 'ada@', password: '1234567', passwordconfirm: 'other', display_name: '' }, [
      'Please enter a valid email address.',
      'Please enter a display name.',
      'Please enter a password with at least 8 characters.',
      'Passwords do not match.',
    ]],
    ['a 51-character display name', { ...good, display_name: 'x'.repeat(51) }, ['Please enter a display name.']],
    ['a 50-character display name', { ...good, display_name: 'x'.repeat(50) }, []],
    ['a 7-character password typed twice', { ...good, password: '1234567', passwordconfirm: '1234567' }, ['Please enter a password with at least 8 characters.']],
  ])('%s', (_, fields, problems) => {
    expect(signUpProblems(fields)).toEqual(problems)
  })
})

describe('failure texts', () => {
  it.each([
    [{ code: 'auth/wrong-password', message: 'x' }, { messages: ['Incorrect password.'], resetHint: true }],
    [{ code: 'auth/invalid-credential', message: 'x' }, { messages: ['auth/invalid-credential'], resetHint: false }],
    [{ code: 'app/auth-unavailable', message: 'Authentication is not available right now.' }, { messages: ['app/auth-unavailable'], resetHint: false }],
    [new Error('No credentials provided'), { messages: ['No credentials provided'], resetHint: false }],
    ['a bare string', { messages: ['Sign in failed. Please try again.'], resetHint: false }],
  ])('sign-in failure %j', (error, notice) => {
    expect(signInFailure(error)).toEqual(notice)
  })

  it.each([
    ['taken address', { statusCode: 409, data: { statusMessage: 'Email address already in use' } }, { messages: ['ada@example.org is already in use.'], resetHint: true }],
    ['taken address, status only', { status: 409 }, { messages: ['ada@example.org is already in use.'], resetHint: true }],
    ['service text first', { statusCode: 400, statusMessage: 'Bad Request', code: 'x', data: { statusMessage: 'Please enter a display name.' } }, { messages: ['Please enter a display name.'], resetHint: false }],
    ['then the code', { code: 'app/auth-unavailable', message: 'Authentication is not available right now.' }, { messages: ['app/auth-unavailable'], resetHint: false }],
    ['then the message', new Error('Network request failed: POST /api/signup'), { messages: ['Network request failed: POST /api/signup'], resetHint: false }],
    ['else the fixed sentence', null, { messages: ['Sign up failed. Please try again.'], resetHint: false }],
  ])('sign-up failure: %s', (_, error, notice) => {
    expect(signUpFailure(error, 'ada@example.org')).toEqual(notice)
  })

  it.each([
    [{ code: 'auth/user-not-found' }, null],
    [new Error('no code'), null],
    [undefined, null],
    [{ code: 'auth/too-many-requests' }, 'auth/too-many-requests'],
    [{ code: 'app/auth-unavailable' }, 'app/auth-unavailable'],
  ])('reset failure %j shows %j', (error, shown) => {
    expect(resetFailure(error)).toBe(shown)
  })
})
