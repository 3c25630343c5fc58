import { afterEach, describe, expect, it, vi } from 'vitest'
import { ApiError } from '@shell/api'
import type { DesktopFiles } from '../storage/host-story-backend'
import {
  coalescePending, createDraftCache, isNetworkError, storySyncState, cacheStoryList, readCachedStoryList,
  type DraftStore, type PendingSave, type StoryDraft,
} from './draft-cache'

function memoryDrafts(initial: Record<string, string> = {}) {
  const texts = new Map(Object.entries(initial))
  const store: DraftStore = {
    read: async (path) => texts.get(path) ?? null,
    write: async (path, text) => { texts.set(path, text) },
  }
  return { texts, cache: createDraftCache(store) }
}

const story = { id: 's1', segment_order: ['a', 'b'] }
const pending = (segment: string, queuedAt = 1): PendingSave => ({
  segment_id: segment, pack: {} as PendingSave['pack'], base: { manifestId: 'm', counter: 0 }, word_count: 0, queued_at: queuedAt,
})
const draft = (fields: Partial<StoryDraft> = {}): StoryDraft => ({
  version: 2, cached_at: 1, story: story as StoryDraft['story'], contents: {}, pending: [], pending_story_pack: null, ...fields,
})
const head = { pack: {} as StoryDraft['contents'][string]['pack'], manifestId: 'm', counter: 1 }

afterEach(() => {
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
})

describe('draft records', () => {
  it('writes records whole under the user\'s folder and reads them back', async () => {
    const { texts, cache } = memoryDrafts()
    await cache.writeStory('ada', 's1', draft())
    await cache.writeStoryList('ada', { version: 2, cached_at: 5, stories: [] })
    expect([...texts.keys()]).toEqual(['drafts/ada/s1.json', 'drafts/ada/stories.json'])
    expect(await cache.readStory('ada', 's1')).toEqual(draft())
    expect(await cache.readStoryList('ada')).toEqual({ version: 2, cached_at: 5, stories: [] })
  })

  it.each([
    ['version 1', JSON.stringify({ version: 1, cached_at: 5, stories: [] })],
    ['no version', JSON.stringify({ cached_at: 5, stories: [] })],
    ['text cut short', '{"version": 2, "stori'],
    ['JSON null', 'null'],
  ])('reads a list with %s as absent and leaves it there', async (_, text) => {
    const { texts, cache } = memoryDrafts({ 'drafts/ada/stories.json': text })
    expect(await cache.readStoryList('ada')).toBeNull()
    expect(texts.get('drafts/ada/stories.json')).toBe(text)
  })

  it.each([
    ['', 's1'], ['.', 's1'], ['..', 's1'], ['a/b', 's1'], ['a\\b', 's1'],
    ['ada', ''], ['ada', '..'], ['ada', '../bob/s1'], ['ada', 'x\\y'], ['ada', 'stories'],
  ])('forms no path from uid %j and story id %j', async (uid, storyId) => {
    const { texts, cache } = memoryDrafts({ 'drafts/ada/stories.json': JSON.stringify({ version: 2, cached_at: 1, stories: [] }) })
    const before = new Map(texts)
    await cache.writeStory(uid, storyId, draft())
    expect(texts).toEqual(before)
    expect(await cache.readStory(uid, storyId)).toBeNull()
  })
})

describe('story list cache', () => {
  it('keeps the list for a user and does nothing without a cache or a uid', async () => {
    const { texts, cache } = memoryDrafts()
    await cacheStoryList('', [], cache)
    await cacheStoryList('ada', [], null)
    expect(texts.size).toBe(0)
    vi.spyOn(Date, 'now').mockReturnValue(42)
    await cacheStoryList('ada', [{ id: 's1' } as never], cache)
    expect(await readCachedStoryList('ada', cache)).toEqual({ version: 2, cached_at: 42, stories: [{ id: 's1' }] })
  })

  it('logs a failing write and a failing read answers null', async () => {
    const broken = createDraftCache({ read: async () => { throw new Error('disk full') }, write: async () => { throw new Error('disk full') } })
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await expect(cacheStoryList('ada', [], broken)).resolves.toBeUndefined()
    expect(warn).toHaveBeenCalledWith('draft cache unavailable:', expect.any(Error))
    expect(await readCachedStoryList('ada', broken)).toBeNull()
    expect(await storySyncState('ada', story, broken)).toBeNull()
  })
})

describe('storySyncState', () => {
  it.each([
    ['no draft', undefined, story, null],
    ['a pending chapter save, whatever is cached', draft({ pending: [pending('a')], contents: { a: head, b: head } }), story, 'pending'],
    ['a pending story pack', draft({ pending_story_pack: { pack: {} as never, base: { counter: 0 }, queued_at: 1 } }), story, 'pending'],
    ['every chapter cached', draft({ contents: { a: head, b: head } }), story, 'complete'],
    ['one chapter missing', draft({ contents: { a: head } }), story, 'partial'],
    ['a story without chapters', draft(), { id: 's1', segment_order: [] }, 'partial'],
  ])('with %s is %s', async (_, record, which, expected) => {
    const { cache } = memoryDrafts(record ? { 'drafts/ada/s1.json': JSON.stringify(record) } : {})
    expect(await storySyncState('ada', which, cache)).toBe(expected)
  })

  it('is null without a cache or a uid', async () => {
    const { cache } = memoryDrafts({ 'drafts/ada/s1.json': JSON.stringify(draft()) })
    expect(await storySyncState('ada', story, null)).toBeNull()
    expect(await storySyncState('', story, cache)).toBeNull()
  })
})

describe('pending saves and network failures', () => {
  it('keeps one save per chapter, the newest last', () => {
    const newA = pending('a', 3)
    expect(coalescePending([pending('a', 1), pending('b', 2)], newA)).toEqual([pending('b', 2), newA])
  })

  it.each([
    ['a request that got no answer', new ApiError('Network request failed: GET /x'), true],
    ['a plain thrown error', new Error('Failed to fetch'), true],
    ['a service error with a status', new ApiError('GET /x: 500', { status: 500, statusMessage: 'Internal' }), false],
    ['an object with only status', { status: 409 }, false],
    ['an object with only statusCode', { statusCode: 401 }, false],
    ['a thrown string', 'offline', false],
    ['null', null, false],
  ])('%s is a network error: %s', (_, value, expected) => {
    expect(isNetworkError(value)).toBe(expected)
  })
})

describe('getDraftCache', () => {
  async function freshModules() {
    vi.resetModules()
    return {
      drafts: await import('./draft-cache'),
      files: await import('../services/desktop-files'),
    }
  }

  function storage(items: Record<string, string> = {}) {
    const map = new Map(Object.entries(items))
    return {
      map,
      getItem: (key: string) => map.get(key) ?? null,
      setItem: (key: string, value: string) => { map.set(key, value) },
    }
  }

  it('is absent in a browser without the flag', async () => {
    vi.stubGlobal('window', { localStorage: storage({ [`iw-draft-cache`]: 'yes' }) })
    const { drafts } = await freshModules()
    expect(await drafts.getDraftCache()).toBeNull()
  })

  it('keeps records in browser storage behind the flag, one item per write', async () => {
    const local = storage({ 'iw-draft-cache': '1' })
    vi.stubGlobal('window', { localStorage: local })
    const { drafts } = await freshModules()
    const cache = await drafts.getDraftCache()
    expect(cache).toBe(await drafts.getDraftCache())
    await cache!.writeStoryList('ada', { version: 2, cached_at: 1, stories: [] })
    expect([...local.map.keys()]).toEqual(['iw-draft-cache', 'iw-drafts:drafts/ada/stories.json'])
  })

  it('keeps records as files in the application-data folder on the desktop', async () => {
    vi.stubGlobal('window', { __INKWOLD_IPC__: {}, localStorage: storage() })
    const { drafts, files } = await freshModules()
    const calls: string[] = []
    const written = new Map<string, string>()
    files.provideDesktopFiles({
      exists: async (path) => { calls.push(`exists ${path}`); return written.has(path) },
      readTextFile: async (path) => { calls.push(`read ${path}`); return written.get(path)! },
      mkdir: async (path, options) => { calls.push(`mkdir ${path} ${options.recursive}`) },
      writeTextFile: async (path, text) => { calls.push(`write ${path}`); written.set(path, text) },
    } as Partial<DesktopFiles> as DesktopFiles)
    const cache = (await drafts.getDraftCache())!
    expect(await cache.readStory('ada', 's1')).toBeNull()
    await cache.writeStory('ada', 's1', draft())
    expect(await cache.readStory('ada', 's1')).toEqual(draft())
    expect(calls).toEqual([
      'exists drafts/ada/s1.json', 'mkdir drafts/ada true', 'write drafts/ada/s1.json', 'exists drafts/ada/s1.json', 'read drafts/ada/s1.json',
    ])
  })
})
