// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { forgetLastStory, lastStoryPath, rememberLastStory } from './last-story'

beforeEach(() => localStorage.clear())
afterEach(() => vi.restoreAllMocks())

describe('last story', () => {
  it('is kept per workspace', () => {
    rememberLastStory('local', 's1')
    rememberLastStory('u1', 's2')
    expect(lastStoryPath('local')).toBe('/stories/s1')
    expect(lastStoryPath('u1')).toBe('/stories/s2')
    expect(lastStoryPath('u2')).toBe('/stories')
  })

  it('is forgotten only for the story it names', () => {
    rememberLastStory('u1', 's1')
    forgetLastStory('u1', 'other')
    expect(lastStoryPath('u1')).toBe('/stories/s1')
    forgetLastStory('u1', 's1')
    expect(lastStoryPath('u1')).toBe('/stories')
  })

  it('answers the story list when storage fails', () => {
    for (const method of ['getItem', 'setItem', 'removeItem'] as const) {
      vi.spyOn(Storage.prototype, method).mockImplementation(() => {
        throw new Error('storage unavailable')
      })
    }
    expect(() => rememberLastStory('u1', 's1')).not.toThrow()
    expect(() => forgetLastStory('u1', 's1')).not.toThrow()
    expect(lastStoryPath('u1')).toBe('/stories')
  })
})
