// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest'
import { loginGuardTarget, protectedGuardTarget } from './guards'
import { rememberLastStory } from './startup/last-story'

beforeEach(() => localStorage.clear())

describe('login guard', () => {
  it('lets a signed-out visitor through', () => {
    expect(loginGuardTarget(null)).toBeNull()
  })

  it('sends a signed-in user to their last story, or to the story list', () => {
    expect(loginGuardTarget({ uid: 'u1' })).toBe('/stories')
    rememberLastStory('u1', 'story-7')
    expect(loginGuardTarget({ uid: 'u1' })).toBe('/stories/story-7')
    expect(loginGuardTarget({ uid: 'u2' })).toBe('/stories')
  })
})

describe('protected guard', () => {
  it.each([
    // user, target path, guest workspace enabled, expected redirect
    [null, '/stories', false, '/login'],
    [null, '/stories', true, null],
    [null, '/stories/abc', true, null],
    [null, '/dictionaries', true, '/login'],
    [null, '/dictionaries', false, '/login'],
    [null, '/shared', true, '/login'],
    [{ uid: 'u1' }, '/dictionaries', false, null],
    [{ uid: 'u1' }, '/stories', false, null],
  ] as const)('user %j opening %s (guest workspace %s) → %s', (user, path, local, target) => {
    expect(protectedGuardTarget(user, path, local)).toBe(target)
  })
})
