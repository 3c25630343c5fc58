import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { ApiError, type StoryRecord } from '@shell/api'

const fakes = vi.hoisted(() => ({
  listStories: vi.fn(),
  createStory: vi.fn(),
  deleteStory: vi.fn(),
  push: vi.fn(),
}))
vi.mock('../services/story-api', () => ({
  storyApi: { listStories: fakes.listStories, createStory: fakes.createStory, deleteStory: fakes.deleteStory },
}))
vi.mock('vue-router', () => ({ useRouter: () => ({ push: fakes.push }) }))

const record = (id: string, status = 'drafting') => ({ id, status, title: id }) as StoryRecord
const networkFailure = () => new ApiError('Network request failed: GET /api/ada/stories')
const serverFailure = () => new ApiError('GET /api/ada/stories: 500', { status: 500, statusMessage: 'Internal' })

/** Fresh shared state and draft cache, with browser storage holding the given items. */
async function setUp({ uid, items = {} }: { uid: string | null, items?: Record<string, string> }) {
  const map = new Map(Object.entries(items))
  const assign = vi.fn()
  vi.stubGlobal('window', {
    localStorage: { getItem: (key: string) => map.get(key) ?? null, setItem: (key: string, value: string) => { map.set(key, value) } },
    location: { assign },
  })
  vi.resetModules()
  setActivePinia(createPinia())
  const { useUserState } = await import('@shell/session/user-state')
  useUserState().uid = uid
  const { useMyStories } = await import('./use-my-stories')
  return { stories: useMyStories(), again: useMyStories(), map, assign }
}

beforeEach(() => {
  for (const fake of Object.values(fakes)) fake.mockReset()
})
afterEach(() => { vi.unstubAllGlobals() })

describe('useMyStories', () => {
  it('lists the workspace\'s stories, shares them between callers and caches an account\'s list', async () => {
    const { stories, again, map } = await setUp({ uid: 'ada', items: { 'iw-draft-cache': '1' } })
    fakes.listStories.mockResolvedValue([record('s1'), record('s2', 'finished')])
    await stories.refresh()
    expect(again.stories.value.map((story) => story.id)).toEqual(['s1', 's2'])
    expect(stories.matching((status) => status === 'finished').map((story) => story.id)).toEqual(['s2'])
    expect(stories.offline.value).toBe(false)
    await vi.waitFor(() => expect(map.has('iw-drafts:drafts/ada/stories.json')).toBe(true))
    // Signed in, but the device-only stories are not enabled in this browser.
    expect(fakes.listStories).toHaveBeenCalledTimes(1)
    expect(stories.localStories.value).toEqual([])
  })

  it('reads once for callers that refresh together (the library page and the drawer), and afresh after', async () => {
    const { stories, again } = await setUp({ uid: null, items: { 'iw-local-stories': '1' } })
    fakes.listStories.mockResolvedValueOnce([record('s1')]).mockResolvedValueOnce([record('s1'), record('s2')])
    await Promise.all([stories.refresh(), again.refresh()])
    expect(fakes.listStories).toHaveBeenCalledTimes(1)
    expect(again.stories.value.map((story) => story.id)).toEqual(['s1'])
    await again.refresh()
    expect(fakes.listStories).toHaveBeenCalledTimes(2)
    expect(stories.stories.value.map((story) => story.id)).toEqual(['s1', 's2'])
  })

  it('reads afresh after a change while an older read is under way, and the older read, ending last, writes nothing', async () => {
    const { stories, again } = await setUp({ uid: null, items: { 'iw-local-stories': '1' } })
    let endOlder: (list: StoryRecord[]) => void = () => {}
    fakes.listStories.mockReturnValueOnce(new Promise((resolve) => { endOlder = resolve }))
      .mockResolvedValueOnce([record('s1'), record('uploaded')])
    const older = stories.refresh()
    await again.reread()
    expect(again.stories.value.map((story) => story.id)).toEqual(['s1', 'uploaded'])
    endOlder([record('s1')])
    await older
    expect(stories.stories.value.map((story) => story.id)).toEqual(['s1', 'uploaded'])
    expect(stories.loading.value).toBe(false)
  })

  it('falls back on the cached list when the service gives no answer, and rethrows a 500', async () => {
    const cached = JSON.stringify({ version: 2, cached_at: 1, stories: [record('old')] })
    const { stories } = await setUp({ uid: 'ada', items: { 'iw-draft-cache': '1', 'iw-drafts:drafts/ada/stories.json': cached } })
    fakes.listStories.mockRejectedValueOnce(serverFailure())
    await expect(stories.refresh()).rejects.toMatchObject({ statusCode: 500 })
    expect(stories.loading.value).toBe(false)
    fakes.listStories.mockRejectedValueOnce(networkFailure())
    await stories.refresh()
    expect(stories.stories.value.map((story) => story.id)).toEqual(['old'])
    expect(stories.offline.value).toBe(true)
    fakes.listStories.mockResolvedValueOnce([record('new')])
    await stories.refresh()
    expect(stories.offline.value).toBe(false)
  })

  it('rethrows a network failure without the draft-cache flag', async () => {
    const { stories } = await setUp({ uid: 'ada' })
    fakes.listStories.mockRejectedValue(networkFailure())
    await expect(stories.refresh()).rejects.toBeInstanceOf(ApiError)
  })

  it('never reads or writes the cache for the guest workspace', async () => {
    const cached = JSON.stringify({ version: 2, cached_at: 1, stories: [record('old')] })
    const { stories, map } = await setUp({ uid: null, items: { 'iw-local-stories': '1', 'iw-draft-cache': '1', 'iw-drafts:drafts/local/stories.json': cached } })
    fakes.listStories.mockResolvedValueOnce([record('here')])
    await stories.refresh()
    expect(fakes.listStories).toHaveBeenCalledWith('local')
    fakes.listStories.mockRejectedValueOnce(networkFailure())
    await expect(stories.refresh()).rejects.toBeInstanceOf(ApiError)
    expect(stories.stories.value.map((story) => story.id)).toEqual(['here'])
    expect(map.get('iw-drafts:drafts/local/stories.json')).toBe(cached)
  })

  it('lists the device-only stories beside a signed-in user\'s', async () => {
    const { stories } = await setUp({ uid: 'ada', items: { 'iw-local-stories': '1' } })
    fakes.listStories.mockImplementation(async (uid: string) => [record(`${uid}-story`)])
    await stories.refresh()
    await vi.waitFor(() => expect(stories.localStories.value.map((story) => story.id)).toEqual(['local-story']))
  })

  it('appends a new story before opening it, and falls back on the hash address when the router refuses', async () => {
    const { stories, assign } = await setUp({ uid: 'ada' })
    fakes.createStory.mockResolvedValue(record('n1'))
    fakes.push.mockImplementation(async () => {
      expect(stories.stories.value.map((story) => story.id)).toEqual(['n1'])
      return { type: 4 }
    })
    await stories.createAndOpen()
    expect(fakes.createStory).toHaveBeenCalledWith('ada', 'Untitled Story')
    expect(fakes.push).toHaveBeenCalledWith('/stories/n1')
    expect(assign).toHaveBeenCalledWith('/#/stories/n1')
  })

  it('patches and removes entries, and does nothing without a workspace', async () => {
    const { stories } = await setUp({ uid: 'ada' })
    fakes.listStories.mockResolvedValue([record('s1'), record('s2')])
    await stories.refresh()
    stories.applyStoryPatch('s1', { title: 'Renamed' })
    expect(stories.stories.value[0]!.title).toBe('Renamed')
    await stories.remove('s2')
    expect(fakes.deleteStory).toHaveBeenCalledWith('ada', 's2')
    expect(stories.stories.value.map((story) => story.id)).toEqual(['s1'])

    const signedOut = await setUp({ uid: null })
    await signedOut.stories.refresh()
    await signedOut.stories.createAndOpen()
    expect(fakes.createStory).not.toHaveBeenCalled()
  })
})
