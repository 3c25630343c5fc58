import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { startStandin } from '../../standin/server.mjs'
import { setApiBase } from '@shell/api-base'
import { ApiError } from '@shell/api'
import { storyApi } from './story-api'
import { memoryStore } from './testing/fixtures'

// Every case builds real story databases; a busy machine running the whole suite needs more than the default.
vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 })

// The client asks the identity provider for the current user's token; here it is a token the stand-in accepts.
const session = vi.hoisted(() => ({ user: null as null | { uid: string, getIdToken(): Promise<string> } }))
vi.mock('@shell/session/firebase', () => ({ getClientAuth: () => ({ currentUser: session.user }) }))

/** An unsigned token of the identity provider's emulator, which is all the stand-in checks. */
function emulatorToken(uid: string): string {
  const seconds = Math.floor(Date.now() / 1000)
  const part = (value: unknown) => Buffer.from(JSON.stringify(value)).toString('base64url')
  return `${part({ alg: 'none', typ: 'JWT' })}.${part({
    iss: 'https://securetoken.google.com/demo-inkwold', aud: 'demo-inkwold', sub: uid, iat: seconds, exp: seconds + 3600,
  })}.`
}

function signIn(uid: string) {
  session.user = { uid, getIdToken: async () => emulatorToken(uid) }
}

/** The page's local storage, as far as the browser story backend reads it. */
function pageStorage(): Storage {
  const store = memoryStore()
  return {
    getItem: store.getItem,
    setItem: store.setItem,
    removeItem: store.removeItem,
    clear: () => store.items.clear(),
    key: (index) => [...store.items.keys()][index] ?? null,
    get length() { return store.items.size },
  }
}

let standin: { url: string, close(): Promise<void> }
const requests: string[] = []
const realFetch = globalThis.fetch

beforeAll(async () => {
  standin = await startStandin()
  setApiBase(standin.url)
  vi.stubGlobal('window', { localStorage: pageStorage() })
  vi.stubGlobal('fetch', async (input: string, init?: RequestInit) => {
    const body = init?.body instanceof Blob ? await init.body.text() : init?.body ?? ''
    requests.push(`${init?.method ?? 'GET'} ${new URL(input).pathname} ${body}`.trim())
    return realFetch(input, init)
  })
})

afterAll(async () => {
  vi.unstubAllGlobals()
  await standin.close()
})

beforeEach(() => {
  requests.length = 0
  session.user = null
})

describe('storyApi for the guest workspace', () => {
  it('serves the stories of this device as records, without a web request', async () => {
    expect(await storyApi.listStories('local')).toEqual([])
    const story = await storyApi.createStory('local', 'Salt')
    expect(story).toMatchObject({
      title: 'Salt', owner_uid: 'local', status: 'drafting', target_wordcount: 0, chapter_numbering: null, book_meta: null,
      encryption: null, shared_uids: [], share_token: null, deleted: [],
    })
    expect(story.segment_order).toHaveLength(1)
    expect(story).toHaveProperty('segments', [expect.objectContaining({ title: 'Chapter 1' })])

    const chapter = await storyApi.addSegment('local', story.id)
    expect(chapter).toMatchObject({ kind: 'chapter', title: 'New Chapter', word_count: 0, counter: 0 })
    expect(chapter.created_at).toBe(chapter.updated_at)
    expect(chapter.manifestId).toEqual(expect.any(String))

    const encryption = { mode: 'story' } as never
    await storyApi.saveEncryption('local', story.id, encryption)
    expect((await storyApi.fetchStory('local', story.id)).encryption).toEqual(encryption)
    const listed = await storyApi.listStories('local')
    expect(listed).toEqual([expect.objectContaining({ id: story.id, owner_uid: 'local', segment_order: [], shared_uids: [], share_token: null })])

    const doc = await storyApi.fetchChapterDoc('local', story.id, chapter.id)
    expect(doc).toMatchObject({ manifestId: chapter.manifestId, counter: 0, blocks: [] })
    await storyApi.deleteStory('local', story.id)
    expect(await storyApi.listStories('local')).toEqual([])
    expect(requests).toEqual([])
  })

  it.each(['fetchChapterPack', 'saveChapterPack', 'fetchStoryPack', 'saveStoryPack'] as const)(
    'refuses %s before touching anything', async (operation) => {
      const call = storyApi[operation] as (...args: unknown[]) => Promise<unknown>
      await expect(call('local', 'no-such-story', 'no-such-chapter', {}))
        .rejects.toThrow(`${operation}: guest stories use fetchChapterDoc/saveChapterEdit, not packs`)
      expect(requests).toEqual([])
    })

  it.each([
    ['newDictionary', () => storyApi.newDictionary('local', { name: 'Names' })],
    ['saveDictionary', () => storyApi.saveDictionary('local', 'local', { base: 0 })],
    ['removeDictionary', () => storyApi.removeDictionary('local', 'local')],
  ])('refuses %s without a story', async (operation, call) => {
    await expect(call()).rejects.toThrow(`${operation}: guest dictionaries need a story`)
  })

  it('keeps one dictionary in the story file and answers a stale base as a conflict', async () => {
    const story = await storyApi.createStory('local', 'Words')
    expect(await storyApi.storyDictionaries('local', story)).toEqual([])
    const created = await storyApi.newDictionary('local', { name: 'Names', encryption: { ignored: true } }, story.id)
    expect(created).toMatchObject({ id: 'local', name: 'Names', save_counter: 1, encryption: null })
    expect(await storyApi.saveDictionary('local', 'ignored-id', { base: 1, data: { entries: [], dismissed: ['zorp'] } }, story.id))
      .toEqual({ ok: true, counter: 2 })
    expect(await storyApi.saveDictionary('local', 'local', { base: 1 }, story.id)).toEqual({ ok: false, conflict: { counter: 2 } })
    await expect(storyApi.saveDictionary('local', 'local', { base: 2, data: { entries: 'none' } as never }, story.id))
      .rejects.toThrow('saveDictionary: invalid dictionary data')
    expect(await storyApi.storyDictionaries('local', story)).toEqual([expect.objectContaining({ save_counter: 2 })])
    await expect(storyApi.removeDictionary('local', 'local')).rejects.toThrow('removeDictionary: guest dictionaries need a story')
  })

  it('answers comments, dictionary lists and dictionary links at once', async () => {
    expect(await storyApi.listComments('local', 'any', 'any')).toEqual([])
    expect(await storyApi.listDictionaries('local')).toEqual([])
    expect(await storyApi.setStoryDictionaries('local', 'any', ['d1'])).toBeUndefined()
    expect(requests).toEqual([])
  })
})

describe('storyApi for an account', () => {
  it('sends story operations to the web service for the uid', async () => {
    signIn('ada')
    const story = await storyApi.createStory('ada', 'Loom')
    expect(story.owner_uid).toBe('ada')
    expect((await storyApi.listStories('ada')).map((entry) => entry.id)).toEqual([story.id])
    requests.length = 0
    await storyApi.addSegment('ada', story.id)
    expect(requests).toEqual([`POST /api/ada/stories/${story.id}/segments {}`])
    await storyApi.addSegment('ada', story.id, { title: 'Two' })
    expect(requests[1]).toBe(`POST /api/ada/stories/${story.id}/segments {"title":"Two"}`)
    expect((await storyApi.fetchStory('ada', story.id)).segments.map((segment) => segment.title)).toContain('Two')
    // Guest stories of this device are not touched by an account uid.
    expect((await storyApi.listStories('local')).some((entry) => entry.id === story.id)).toBe(false)
  })

  it.each([
    ['fetchChapterDoc', () => storyApi.fetchChapterDoc('ada', 's', 'c')],
    ['saveChapterEdit', () => storyApi.saveChapterEdit('ada', 's', 'c', { order: [], changed: [], baseManifestId: 'm', baseCounter: 0 })],
    ['recordPass', () => storyApi.recordPass('ada', 's', 'c', 'b')],
    ['removePass', () => storyApi.removePass('ada', 's', 'c', 'b')],
  ])('answers %s with null and sends nothing', async (_, call) => {
    signIn('ada')
    expect(await call()).toBeNull()
    expect(requests).toEqual([])
  })

  it('picks a story\'s dictionaries from one list call in the story\'s order, and none without ids', async () => {
    signIn('ada')
    const first = await storyApi.newDictionary('ada', { name: 'First' })
    const second = await storyApi.newDictionary('ada', { name: 'Second' })
    requests.length = 0
    expect(await storyApi.storyDictionaries('ada', { id: 's', dictionary_ids: [] })).toEqual([])
    expect(requests).toEqual([])
    const picked = await storyApi.storyDictionaries('ada', { id: 's', dictionary_ids: [second!.id, 'gone', first!.id] })
    expect(picked.map((dictionary) => dictionary.name)).toEqual(['Second', 'First'])
    expect(requests).toEqual(['GET /api/ada/dictionaries'])
  })

  it('turns the service\'s 409 on a dictionary save into a conflict result', async () => {
    signIn('ada')
    const dictionary = await storyApi.newDictionary('ada', { name: 'Mine' })
    expect(await storyApi.saveDictionary('ada', dictionary!.id, { base: 5 })).toMatchObject({ ok: false })
  })

  it('sends a null uid to the account road, which refuses it without a request', async () => {
    await expect(storyApi.listStories(null)).rejects.toBeInstanceOf(ApiError)
    await expect(storyApi.listStories(null)).rejects.toMatchObject({ status: 401 })
    expect(requests).toEqual([])
  })
})
