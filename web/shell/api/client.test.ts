// The web API client against the service stand-in, with real ID tokens from the identity provider's emulator.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { setApiBase } from '@shell/api-base'
import { isChapterPack, parseBundle } from '@library/model'
import {
  addComment,
  addSegment,
  addSharedComment,
  ApiError,
  apiRequest,
  createStory,
  deleteStory,
  exportStory,
  fetchChapterPack,
  fetchProfile,
  fetchReleases,
  fetchStory,
  fetchStoryPack,
  importStory,
  listSharedComments,
  listStories,
  newDictionary,
  saveChapterPack,
  saveDictionary,
  saveProfile,
  saveStoryPack,
  searchProfiles,
  sendFriendRequest,
  shareStory,
  signUp,
  type ChapterPack,
  type StoryPack,
} from '@shell/api'
import { startStandin } from '../../standin/server.mjs'
import { signInEmulatorUser, startAuthEmulator } from '../../standin/auth-emulator.mjs'

// The identity provider's current user, as the client reads it through the session module.
const session = vi.hoisted(() => ({ token: null as string | null }))
vi.mock('@shell/session/firebase', () => ({
  getClientAuth: () => ({
    currentUser: session.token === null ? null : { getIdToken: async () => session.token },
  }),
}))

type Standin = Awaited<ReturnType<typeof startStandin>>
type Emulator = Awaited<ReturnType<typeof startAuthEmulator>>

let emulator: Emulator
let standin: Standin
const ann = { uid: '', token: '' }
const bo = { uid: '', token: '' }

async function signedUp(email: string, displayName: string) {
  const { uid } = await signUp({ email, password: 'long enough secret', display_name: displayName })
  const { idToken } = await signInEmulatorUser(emulator.url, { email, password: 'long enough secret' })
  return { uid, token: idToken }
}

function signInAs(user: { token: string } | null) {
  session.token = user?.token ?? null
}

beforeAll(async () => {
  emulator = await startAuthEmulator()
  standin = await startStandin({ authEmulatorUrl: emulator.url, releases: [{ version: '0.2.1', name: 'Inkwold 0.2.1', published_at: '', notes: '', assets: [] }] })
  setApiBase(standin.url)
  Object.assign(ann, await signedUp('ann@example.com', 'Ann & Bo Fan'))
  Object.assign(bo, await signedUp('bo@example.com', 'Bo'))
}, 60_000)

afterAll(async () => {
  await standin?.close()
  await emulator?.close()
})

beforeEach(() => signInAs(ann))
afterEach(() => {
  standin.faults.clear()
  setApiBase(standin.url)
  vi.restoreAllMocks()
})

/** A chapter pack whose active manifest is at the given head. */
function packAt(manifestId: string, counter: number): ChapterPack {
  return {
    format: 'wold-chapter-pack',
    version: 1,
    manifests: [{ id: manifestId, name: 'main', is_active: true, save_counter: counter, created_at: 1, entries: [] }],
    revisions: [],
    passes: [],
  }
}

function storyPack(counter: number): StoryPack {
  return { format: 'wold-story-pack', version: 1, counter, cuts: [], revisions: [] }
}

/** A new story's first chapter. */
async function newChapter() {
  const story = await createStory(ann.uid, 'Saves')
  const chapter = (await fetchStory(ann.uid, story.id)).segments[0]!
  const head = await fetchChapterPack(ann.uid, story.id, chapter.id)
  return { storyId: story.id, chapterId: chapter.id, head }
}

/** The URLs the client asked fetch for, in order. */
function spyOnRequests() {
  const spy = vi.spyOn(globalThis, 'fetch')
  return () => spy.mock.calls.map(([url]) => String(url))
}

describe('requests without a signed-in user', () => {
  it.each([
    ['a story list', () => listStories('anyone')],
    ['a profile', () => fetchProfile('anyone')],
    ['a shared chapter', () => listSharedComments('story', 'chapter', 'token')],
  ])('refuse %s with 401 "Not authenticated" and send nothing', async (_name, call) => {
    signInAs(null)
    const requests = spyOnRequests()
    const error = await call().catch((caught: unknown) => caught)
    expect(error).toBeInstanceOf(ApiError)
    expect(error).toMatchObject({ statusCode: 401, statusMessage: 'Not authenticated', message: 'Not authenticated' })
    expect(requests()).toEqual([])
  })

  it('go without a token where no account can exist yet: sign-up and the release list', async () => {
    signInAs(null)
    expect((await fetchReleases()).releases.map((release) => release.version)).toEqual(['0.2.1'])
    const taken = await signUp({ email: 'ann@example.com', password: 'long enough secret', display_name: 'Ann' }).catch((error: unknown) => error)
    expect(taken).toMatchObject({ statusCode: 409, status: 409 })
  })
})

describe('content saves', () => {
  it('fetch a chapter pack with its head renamed, and save it against that head', async () => {
    const { storyId, chapterId, head } = await newChapter()
    expect(head.pack.manifests).toHaveLength(1)
    expect(head).toMatchObject({ manifestId: head.pack.manifests[0]?.id, counter: 0 })
    const saved = await saveChapterPack(ann.uid, storyId, chapterId, {
      pack: packAt(head.manifestId, 1),
      base: { manifestId: head.manifestId, counter: 0 },
      word_count: 3,
    })
    expect(saved).toEqual({ ok: true, manifestId: head.manifestId, counter: 1 })
    expect((await fetchStory(ann.uid, storyId)).segments).toMatchObject([{ id: chapterId, word_count: 3 }])
  })

  it('answer an out-of-date chapter base with the conflict the service names, never a throw', async () => {
    const { storyId, chapterId, head } = await newChapter()
    const base = { manifestId: head.manifestId, counter: 0 }
    await saveChapterPack(ann.uid, storyId, chapterId, { pack: packAt(head.manifestId, 1), base, word_count: 0 })
    const stale = await saveChapterPack(ann.uid, storyId, chapterId, { pack: packAt(head.manifestId, 1), base, word_count: 0 })
    expect(stale).toEqual({ ok: false, conflict: { manifestId: head.manifestId, counter: 1 } })
  })

  it.each([
    ['a 409 with an empty body', { status: 409, body: '' }, { ok: false, conflict: { manifestId: 'sent', counter: 7 } }],
    ['a success without the new head', { status: 200, body: {} }, { ok: true, manifestId: 'sent', counter: 7 }],
    ['a success with a fractional counter', { status: 200, body: { manifestId: 'other', counter: 1.5 } }, { ok: true, manifestId: 'sent', counter: 7 }],
  ])('take the head of the sent chapter pack for %s', async (_name, fault, expected) => {
    const { storyId, chapterId } = await newChapter()
    standin.faults.set('saveChapterPack', fault)
    const result = await saveChapterPack(ann.uid, storyId, chapterId, { pack: packAt('sent', 7), base: { manifestId: 'sent', counter: 6 }, word_count: 0 })
    expect(result).toEqual(expected)
  })

  it('save the story pack against its counter; without a counter in the answer the sent one counts', async () => {
    const { storyId } = await newChapter()
    expect(await fetchStoryPack(ann.uid, storyId)).toEqual({ pack: null, counter: 0 })
    expect(await saveStoryPack(ann.uid, storyId, { pack: storyPack(1), base: { counter: 0 } })).toEqual({ ok: true, counter: 1 })
    expect(await saveStoryPack(ann.uid, storyId, { pack: storyPack(1), base: { counter: 0 } })).toEqual({ ok: false, conflict: { counter: 1 } })

    standin.faults.set('saveStoryPack', { status: 200, body: { counter: 'two' } })
    expect(await saveStoryPack(ann.uid, storyId, { pack: storyPack(2), base: { counter: 1 } })).toEqual({ ok: true, counter: 2 })
    standin.faults.set('saveStoryPack', { status: 409, body: '' })
    expect(await saveStoryPack(ann.uid, storyId, { pack: storyPack(5), base: { counter: 4 } })).toEqual({ ok: false, conflict: { counter: 5 } })
  })

  it('save a dictionary against its save counter', async () => {
    const dictionary = await newDictionary(ann.uid, { name: 'Elvish' })
    expect(dictionary.save_counter).toBe(1)
    expect(await saveDictionary(ann.uid, dictionary.id, { base: 1, name: 'Elvish words' })).toEqual({ ok: true, counter: 2 })
    expect(await saveDictionary(ann.uid, dictionary.id, { base: 1, name: 'Late' })).toEqual({ ok: false, conflict: { counter: 2 } })
  })

  it('throw the other failures of a content save', async () => {
    const { storyId, chapterId } = await newChapter()
    standin.faults.set('saveChapterPack', { status: 500 })
    const error = await saveChapterPack(ann.uid, storyId, chapterId, { pack: packAt('m', 1), base: { manifestId: 'm', counter: 0 }, word_count: 0 })
      .catch((caught: unknown) => caught)
    expect(error).toMatchObject({ statusCode: 500, status: 500, data: { statusCode: 500 } })
  })
})

describe('records the callers validate', () => {
  it('give a new chapter a pack the chapter-pack validator accepts, and export a bundle the bundle reader accepts', async () => {
    const { storyId, head } = await newChapter()
    expect(isChapterPack(head.pack)).toBe(true)
    const bundle = await exportStory(ann.uid, storyId)
    expect(parseBundle(bundle).chapters).toHaveLength(1)
    const copy = await importStory(ann.uid, bundle)
    expect((await fetchStory(ann.uid, copy.id)).segments.map((segment) => segment.title)).toEqual(['Chapter 1'])
  })
})

describe('friend requests', () => {
  it('count asking again as success, and throw other refusals', async () => {
    await sendFriendRequest(ann.uid, bo.uid, 'Hello')
    await expect(sendFriendRequest(ann.uid, bo.uid)).resolves.toBeUndefined()
    await expect(sendFriendRequest(ann.uid, ann.uid)).rejects.toMatchObject({ statusCode: 400 })
  })
})

describe('paths and queries', () => {
  it('send search text with spaces and "&" intact', async () => {
    signInAs(bo)
    const found = await searchProfiles('ann & bo')
    expect(found.map((profile) => profile.uid)).toEqual([ann.uid])
  })

  it('append the share token after "?" or after the query the path already has', async () => {
    const story = await createStory(ann.uid, 'Shared by link')
    const chapter = await addSegment(ann.uid, story.id, { title: 'One' })
    const { share_token: token } = await shareStory(ann.uid, story.id, { link: 'enable' })
    signInAs(bo)
    const requests = spyOnRequests()
    const comment = { id: crypto.randomUUID(), segment_id: chapter.id, body: 'Lovely', quote: '' }
    await addSharedComment(story.id, comment, token)
    expect(await listSharedComments(story.id, chapter.id, token)).toMatchObject([{ id: comment.id, author_uid: bo.uid }])
    expect(requests().map((url) => new URL(url).search)).toEqual([
      `?t=${encodeURIComponent(token!)}`,
      `?segment=${encodeURIComponent(chapter.id)}&t=${encodeURIComponent(token!)}`,
    ])
    await expect(listSharedComments(story.id, chapter.id)).rejects.toMatchObject({ statusCode: 404 })
  })

  it.each([
    ['a step up', '../../profiles/x'],
    ['an encoded step up', '%2e%2e'],
    ['a query', 'x?segment=1'],
    ['a fragment', 'x#frag'],
  ])('keep a hostile story id carrying %s inside its own endpoint', async (_name, storyId) => {
    const requests = spyOnRequests()
    await expect(deleteStory(ann.uid, storyId)).rejects.toMatchObject({ statusCode: 404 })
    const sent = new URL(requests()[0] ?? '')
    expect(sent.pathname).toBe(`/api/${ann.uid}/stories/${encodeURIComponent(storyId)}/delete`)
    expect(sent.search).toBe('')
  })

  it.each([[''], ['.'], ['..'], [undefined]])('refuse the id %j before sending anything', async (storyId) => {
    const story = await createStory(ann.uid, 'Kept')
    const requests = spyOnRequests()
    await expect(deleteStory(ann.uid, storyId as string)).rejects.toMatchObject({ statusCode: 400 })
    await expect(addComment(ann.uid, storyId as string, { id: 'c', segment_id: 's', body: 'b', quote: '' })).rejects.toMatchObject({ statusCode: 400 })
    expect(requests()).toEqual([])
    expect((await listStories(ann.uid)).some((entry) => entry.id === story.id)).toBe(true)
  })

  it.each([['//elsewhere.example/api/x'], ['https://elsewhere.example/api/x'], ['/other']])(
    'never send the token to %s',
    async (path) => {
      const requests = spyOnRequests()
      await expect(apiRequest(path, { method: 'GET' })).rejects.toMatchObject({ statusCode: 400 })
      expect(requests()).toEqual([])
    },
  )

  it('send requests to the same paths on the app\'s own origin when the API base is empty', async () => {
    setApiBase('')
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('[]', { status: 200 }))
    await listStories(ann.uid)
    expect(fetchSpy).toHaveBeenCalledWith(`/api/${ann.uid}/stories`, expect.objectContaining({ method: 'GET' }))
    const init = fetchSpy.mock.calls[0]?.[1]
    expect(new Headers(init?.headers).get('authorization')).toBe(`Bearer ${ann.token}`)
  })
})

describe('failures', () => {
  it('reject a dropped connection with an error that has neither statusCode nor status', async () => {
    standin.faults.set('listStories', { drop: true })
    const error = await listStories(ann.uid).catch((caught: unknown) => caught)
    expect(error).toBeInstanceOf(ApiError)
    expect(error).not.toHaveProperty('statusCode')
    expect(error).not.toHaveProperty('status')
  })

  it('refuse a success answer that is not JSON, such as a static host\'s page', async () => {
    standin.faults.set('listStories', { status: 200, body: '<!doctype html><title>Inkwold</title>' })
    await expect(listStories(ann.uid)).rejects.toMatchObject({ statusCode: 200, statusMessage: 'Answer is not JSON' })
  })

  it('carry the service\'s status, status text and error body', async () => {
    signInAs(bo)
    const error = await fetchStory(bo.uid, crypto.randomUUID()).catch((caught: unknown) => caught)
    expect(error).toMatchObject({ statusCode: 404, status: 404, statusMessage: 'Not Found', data: { statusMessage: 'Story not found' } })
  })

  it('stop at once after a sign-out', async () => {
    await saveProfile(ann.uid, { description: 'Writes at night' })
    signInAs(null)
    await expect(fetchProfile(ann.uid)).rejects.toMatchObject({ statusCode: 401 })
  })
})
