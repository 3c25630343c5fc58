// The service stand-in's rules, spoken to over HTTP with ID tokens from the identity provider's emulator.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { startStandin } from './server.mjs'
import { createEmulatorUser, startAuthEmulator } from './auth-emulator.mjs'

type Standin = Awaited<ReturnType<typeof startStandin>>
type Emulator = Awaited<ReturnType<typeof startAuthEmulator>>
interface User { uid: string, idToken: string }

let emulator: Emulator
let standin: Standin
let owner: User
let reader: User
let stranger: User

beforeAll(async () => {
  emulator = await startAuthEmulator()
  standin = await startStandin({ authEmulatorUrl: emulator.url })
  ;[owner, reader, stranger] = await Promise.all(
    ['owner', 'reader', 'stranger'].map((name) => createEmulatorUser(emulator.url, { email: `${name}@example.com` })),
  )
}, 60_000)

afterAll(async () => {
  await standin?.close()
  await emulator?.close()
})

afterEach(() => standin.faults.clear())

interface Answer { status: number, body: any }

async function call(user: User | null, method: 'GET' | 'POST', path: string, body?: unknown, token = user?.idToken): Promise<Answer> {
  const headers: Record<string, string> = {}
  if (token) headers.authorization = `Bearer ${token}`
  const response = await fetch(`${standin.url}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) })
  const text = await response.text()
  return { status: response.status, body: text === '' ? null : JSON.parse(text) }
}

const get = (user: User | null, path: string) => call(user, 'GET', path)
const post = (user: User | null, path: string, body?: unknown) => call(user, 'POST', path, body)

function forgedToken(claims: Record<string, unknown>, header: Record<string, unknown> = { alg: 'none', typ: 'JWT' }, signature = '') {
  const seconds = Math.floor(Date.now() / 1000)
  const payload = { iss: 'https://securetoken.google.com/demo-inkwold', aud: 'demo-inkwold', sub: owner.uid, iat: seconds, exp: seconds + 600, ...claims }
  const part = (value: unknown) => Buffer.from(JSON.stringify(value)).toString('base64url')
  return `${part(header)}.${part(payload)}.${signature}`
}

/** A new story, whose first chapter is renamed "One". */
async function storyWithChapter(user = owner) {
  const story = (await post(user, `/api/${user.uid}/stories`, { title: 'The Loom' })).body
  const base = `/api/${user.uid}/stories/${story.id}`
  await post(user, `${base}/segments/${story.segments[0].id}`, { title: 'One' })
  return { story, chapter: { ...story.segments[0], title: 'One' }, base }
}

describe('ID tokens', () => {
  it('accept the emulator\'s token for the path\'s own uid', async () => {
    expect((await get(owner, `/api/${owner.uid}/stories`)).status).toBe(200)
  })

  it.each([
    ['no token', undefined],
    ['a malformed header', 'not-a-token'],
    ['a signed token', () => forgedToken({}, { alg: 'RS256', typ: 'JWT' }, 'c2ln')],
    ['another project\'s audience', () => forgedToken({ aud: 'demo-other' })],
    ['another issuer', () => forgedToken({ iss: 'https://securetoken.google.com/demo-other' })],
    ['an expired token', () => forgedToken({ exp: Math.floor(Date.now() / 1000) - 1 })],
    ['no subject', () => forgedToken({ sub: '' })],
  ])('refuse %s with 401', async (_name, token) => {
    const header = typeof token === 'function' ? token() : token
    const answer = await call(null, 'GET', `/api/${owner.uid}/stories`, undefined, header)
    expect(answer.status).toBe(401)
    expect(answer.body).toMatchObject({ statusCode: 401 })
  })

  it('refuse another user\'s uid in the path with 403', async () => {
    expect((await get(stranger, `/api/${owner.uid}/stories`)).status).toBe(403)
    expect((await post(stranger, `/api/${owner.uid}/profile`, { display_name: 'Mallory' })).status).toBe(403)
  })
})

describe('optimistic counters', () => {
  it('answer a stale chapter base with 409 and the current head, and keep the saved pack', async () => {
    const { chapter, base } = await storyWithChapter()
    const fetched = (await get(owner, `${base}/segments/${chapter.id}`)).body
    const head = { manifestId: fetched.manifest_id, counter: fetched.save_counter }
    const pack = structuredClone(fetched.content)
    pack.manifests[0].save_counter = 1
    expect((await post(owner, `${base}/segments/${chapter.id}/pack`, { pack, base: head, word_count: 4 })).body)
      .toEqual({ manifestId: head.manifestId, counter: 1 })
    const stale = await post(owner, `${base}/segments/${chapter.id}/pack`, { pack: fetched.content, base: head, word_count: 0 })
    expect(stale).toMatchObject({ status: 409, body: { data: { conflict: { manifestId: head.manifestId, counter: 1 } } } })
    expect((await get(owner, `${base}/segments/${chapter.id}`)).body).toMatchObject({ save_counter: 1, content: pack })
  })

  it('refuse a chapter pack without exactly one active manifest', async () => {
    const { chapter, base } = await storyWithChapter()
    const fetched = (await get(owner, `${base}/segments/${chapter.id}`)).body
    const pack = structuredClone(fetched.content)
    pack.manifests[0].is_active = false
    const answer = await post(owner, `${base}/segments/${chapter.id}/pack`, { pack, base: { manifestId: fetched.manifest_id, counter: 0 } })
    expect(answer.status).toBe(400)
  })

  it('answer a stale story-pack base with 409 and the current counter', async () => {
    const { base } = await storyWithChapter()
    const pack = (counter: number) => ({ format: 'wold-story-pack', version: 1, counter, cuts: [], revisions: [] })
    expect((await post(owner, `${base}/story-pack`, { pack: pack(1), base: { counter: 0 } })).body).toEqual({ counter: 1 })
    expect(await post(owner, `${base}/story-pack`, { pack: pack(1), base: { counter: 0 } }))
      .toMatchObject({ status: 409, body: { data: { conflict: { counter: 1 } } } })
    expect((await get(owner, `${base}/story-pack`)).body).toEqual({ pack: pack(1), counter: 1 })
  })

  it('answer a stale dictionary base with 409 and the current counter', async () => {
    const dictionary = (await post(owner, `/api/${owner.uid}/dictionaries`, { name: '  Names  ' })).body
    expect(dictionary).toMatchObject({ name: 'Names', save_counter: 1, encryption: null, data: { entries: [], dismissed: [] } })
    const path = `/api/${owner.uid}/dictionaries/${dictionary.id}`
    expect((await post(owner, path, { base: 1, data: { entries: [], dismissed: ['zorb'] } })).body).toEqual({ counter: 2 })
    expect(await post(owner, path, { base: 1, name: 'Late' })).toMatchObject({ status: 409, body: { data: { conflict: { counter: 2 } } } })
    expect((await post(stranger, `/api/${stranger.uid}/dictionaries/${dictionary.id}`, { base: 2, name: 'Taken' })).status).toBe(404)
  })
})

describe('stories', () => {
  it('create a story with its first chapter, as the guest workspace does', async () => {
    const story = (await post(owner, `/api/${owner.uid}/stories`, { title: 'Fresh' })).body
    expect(story.segments).toMatchObject([{ kind: 'chapter', title: 'Chapter 1', word_count: 0 }])
    expect(story.segment_order).toEqual([story.segments[0].id])
    const head = (await get(owner, `/api/${owner.uid}/stories/${story.id}/segments/${story.segments[0].id}`)).body
    expect(head).toMatchObject({ save_counter: 0, manifest_id: expect.any(String) })
  })

  it('keep another user\'s story out of reach as if it did not exist', async () => {
    const { story } = await storyWithChapter()
    expect((await get(stranger, `/api/${stranger.uid}/stories/${story.id}`)).status).toBe(404)
    expect((await post(stranger, `/api/${stranger.uid}/stories/${story.id}/delete`)).status).toBe(404)
    expect((await get(owner, `/api/${owner.uid}/stories/${story.id}`)).status).toBe(200)
  })

  it('move chapters to the bin and back, and refuse an order that is not a permutation', async () => {
    const { story, chapter, base } = await storyWithChapter()
    const second = (await post(owner, `${base}/segments`, {})).body
    expect(second).toMatchObject({ kind: 'chapter', title: 'New Chapter' })
    expect((await post(owner, `${base}/segments/reorder`, { order: [second.id] })).status).toBe(400)
    expect((await post(owner, `${base}/segments/reorder`, { order: [second.id, chapter.id] })).status).toBe(204)
    await post(owner, `${base}/segments/${chapter.id}/delete`)
    let full = (await get(owner, base)).body
    expect(full.segment_order).toEqual([second.id])
    expect(full.deleted).toMatchObject([{ id: chapter.id, deleted_at: expect.any(Number) }])
    await post(owner, `${base}/segments/${chapter.id}/restore`)
    full = (await get(owner, base)).body
    expect(full.segments.map((segment: { id: string }) => segment.id)).toEqual([second.id, chapter.id])
    expect(full.deleted).toEqual([])
    expect(story.id).toBe(full.id)
  })

  it('export a story as a bundle that imports as a new story with the same chapters', async () => {
    const { chapter, base } = await storyWithChapter()
    await post(owner, `${base}/segments/${chapter.id}`, { synopsis: 'Where it starts' })
    const bundle = (await get(owner, `${base}/export`)).body
    expect(bundle).toMatchObject({ format: 'inkwold-story', version: 3, story: { title: 'The Loom' }, chapters: [{ title: 'One', synopsis: 'Where it starts' }] })
    const copy = (await post(owner, `/api/${owner.uid}/stories/import`, { bundle })).body
    expect(copy.segments).toMatchObject([{ title: 'One', synopsis: 'Where it starts' }])
    expect((await post(owner, `/api/${owner.uid}/stories/import`, { bundle: { ...bundle, version: 2 } })).status).toBe(400)
  })

  it('never let a metadata save change the owner or the sharing', async () => {
    const { story, base } = await storyWithChapter()
    await post(owner, base, { title: 'Renamed', owner_uid: stranger.uid, shared_uids: [stranger.uid] })
    expect((await get(owner, base)).body).toMatchObject({ id: story.id, title: 'Renamed', owner_uid: owner.uid, shared_uids: [] })
  })
})

describe('sharing', () => {
  it('let only the owner change the sharing', async () => {
    const { story } = await storyWithChapter()
    expect((await post(stranger, `/api/${stranger.uid}/stories/${story.id}/share`, { link: 'enable' })).status).toBe(404)
    expect((await post(stranger, `/api/${owner.uid}/stories/${story.id}/share`, { link: 'enable' })).status).toBe(403)
    expect((await get(owner, `/api/${owner.uid}/stories/${story.id}`)).body.share_token).toBeNull()
  })

  it('refuse a change holding more than one member, and a protected story', async () => {
    const { base } = await storyWithChapter()
    expect((await post(owner, `${base}/share`, { add_uid: reader.uid, link: 'enable' })).status).toBe(400)
    await post(owner, `${base}/encryption`, { encryption: { mode: 'password' } })
    expect((await post(owner, `${base}/share`, { link: 'enable' })).status).toBe(409)
  })

  it('open a story by link only with the current token: rotating or turning it off cuts the old one', async () => {
    const { story, chapter, base } = await storyWithChapter()
    const shared = `/api/shared/stories/${story.id}`
    expect((await get(reader, shared)).status).toBe(404)
    const first = (await post(owner, `${base}/share`, { link: 'enable' })).body.share_token
    expect((await get(reader, `${shared}?t=${first}`)).body).toMatchObject({ id: story.id, title: 'The Loom', owner_uid: owner.uid })
    const second = (await post(owner, `${base}/share`, { link: 'rotate' })).body.share_token
    expect(second).not.toBe(first)
    expect((await get(reader, `${shared}?t=${first}`)).status).toBe(404)
    expect((await get(reader, `${shared}/segments/${chapter.id}?t=${first}`)).status).toBe(404)
    expect((await get(reader, `${shared}/segments/${chapter.id}?t=${second}`)).status).toBe(200)
    expect((await post(owner, `${base}/share`, { link: 'disable' })).body).toEqual({ shared_uids: [], share_token: null })
    expect((await get(reader, `${shared}?t=${second}`)).status).toBe(404)
  })

  it('share directly with a notification, hide the author\'s notes, and show readers only their own threads', async () => {
    const { story, chapter, base } = await storyWithChapter()
    await post(owner, `${base}/segments/${chapter.id}`, { notes: 'Private: kill the uncle' })
    expect((await post(owner, `${base}/share`, { add_uid: reader.uid })).body).toEqual({ shared_uids: [reader.uid], share_token: null })
    expect((await get(reader, `/api/${reader.uid}/notifications`)).body)
      .toContainEqual(expect.objectContaining({ type: 'request-feedback', owner_id: owner.uid, title: 'The Loom', story_id: story.id }))
    expect((await get(reader, '/api/shared/stories')).body).toContainEqual({ id: story.id, title: 'The Loom', owner_name: '' })

    const shared = `/api/shared/stories/${story.id}`
    const record = (await get(reader, shared)).body
    expect(record.segments).toEqual([{ id: chapter.id, kind: 'chapter', title: 'One', word_count: 0 }])
    expect(JSON.stringify((await get(reader, `${shared}/segments/${chapter.id}`)).body)).not.toContain('uncle')

    const note = { id: crypto.randomUUID(), segment_id: chapter.id, body: 'Too slow', quote: '' }
    expect((await post(reader, `${shared}/comments`, note)).body).toMatchObject({ ...note, author_uid: reader.uid, resolved: false, replies: [] })
    await post(owner, `${base}/comments`, { id: crypto.randomUUID(), segment_id: chapter.id, body: 'Author note', quote: '' })
    const readerView = (await get(reader, `${shared}/comments?segment=${chapter.id}`)).body
    expect(readerView.map((comment: { id: string }) => comment.id)).toEqual([note.id])
    expect((await get(owner, `${base}/comments?segment=${chapter.id}`)).body).toHaveLength(2)
    expect((await get(stranger, `${shared}/comments?segment=${chapter.id}`)).status).toBe(404)

    await post(reader, `${shared}/comments`, { ...note, id: crypto.randomUUID() })
    expect((await get(owner, `/api/${owner.uid}/notifications`)).body)
      .toContainEqual(expect.objectContaining({ type: 'new-comment', author_uid: reader.uid, count: 2, story_id: story.id }))

    await post(owner, `${base}/share`, { remove_uid: reader.uid })
    expect((await get(reader, shared)).status).toBe(404)
  })
})

describe('friends and profiles', () => {
  it('let only the addressee confirm a request, then tell the requester and befriend both', async () => {
    const [asker, asked] = await Promise.all(['asker', 'asked'].map((name) => createEmulatorUser(emulator.url, { email: `${name}@example.com` })))
    expect((await post(asker, `/api/${asker.uid}/friend/request`, { request_id: asked.uid, message: 'Hi!' })).status).toBe(204)
    expect((await post(asker, `/api/${asker.uid}/friend/request`, { request_id: asked.uid })).status).toBe(409)
    const [request] = (await get(asked, `/api/${asked.uid}/notifications`)).body
    expect(request).toMatchObject({ type: 'friend-request', request_id: asker.uid, message: 'Hi!' })

    expect((await post(asker, `/api/${asker.uid}/friend/confirm`, { id: request.id })).status).toBe(404)
    expect((await post(asker, `/api/${asked.uid}/friend/confirm`, { id: request.id })).status).toBe(403)
    expect((await post(asked, `/api/${asked.uid}/friend/confirm`, { id: request.id })).status).toBe(204)

    expect((await get(asked, `/api/${asked.uid}/notifications`)).body).toEqual([])
    expect((await get(asker, `/api/${asker.uid}/notifications`)).body).toMatchObject([{ type: 'friend-accepted', friend_id: asked.uid }])
    expect((await get(asker, `/api/profiles/${asker.uid}`)).body.friends).toEqual([asked.uid])
    expect((await get(asker, `/api/profiles/${asked.uid}`)).body.friends).toEqual([asker.uid])
    expect((await post(asked, `/api/${asked.uid}/friend/request`, { request_id: asker.uid })).status).toBe(409)
  })

  it('strip the contact details from other users\' profiles and searches', async () => {
    const contact = { author: 'A. Owner', phone: '555 0100' }
    await post(owner, `/api/${owner.uid}/profile`, { display_name: 'Owen Owner', contact })
    expect((await get(owner, `/api/profiles/${owner.uid}`)).body).toMatchObject({ display_name: 'Owen Owner', contact })
    expect((await get(stranger, `/api/profiles/${owner.uid}`)).body).not.toHaveProperty('contact')
    const found = (await get(stranger, `/api/profiles/search?q=${encodeURIComponent('owen')}`)).body
    expect(found).toEqual([{ uid: owner.uid, display_name: 'Owen Owner', friends: expect.any(Array) }])
    expect((await get(owner, `/api/profiles/search?q=owen`)).body).toEqual([])
  })

  it('refuse profile saves of friends and of invalid names', async () => {
    expect((await post(owner, `/api/${owner.uid}/profile`, { friends: [stranger.uid] })).status).toBe(400)
    expect((await post(owner, `/api/${owner.uid}/profile`, { display_name: 'x'.repeat(51) })).status).toBe(400)
    expect((await get(owner, `/api/profiles/${crypto.randomUUID()}`)).body).toBeNull()
  })
})

describe('feedback', () => {
  it('keep reports to their writer and close the conversation with the report', async () => {
    const report = { type: 'bug', title: ' Crash ', body: 'On save', appVersion: 'web 0.2.1', platform: 'linux' }
    const { key } = (await post(owner, '/api/feedback', report)).body
    expect((await get(owner, '/api/feedback')).body.reports).toContainEqual({ key, title: 'Crash', status: 'open' })
    expect((await get(stranger, `/api/feedback/${key}`)).status).toBe(404)
    expect((await post(owner, `/api/feedback/${key}/comment`, { body: 'Still there' })).status).toBe(204)
    expect((await get(owner, `/api/feedback/${key}`)).body).toMatchObject({ key, body: 'On save', comments: [{ author: 'you', body: 'Still there' }] })
    standin.state.feedback.get(key).report.status = 'closed'
    expect((await post(owner, `/api/feedback/${key}/comment`, { body: 'Hello?' })).status).toBe(409)
    expect((await post(owner, '/api/feedback', { ...report, title: '   ' })).status).toBe(400)
  })
})

describe('paths and faults', () => {
  it.each([
    ['an encoded step up', '..%2F..%2Fprofiles'],
    ['a dot-step piece', '%2e%2e'],
    ['an empty piece', ''],
  ])('match no endpoint for a story id that is %s', async (_name, piece) => {
    const answer = await post(owner, `/api/${owner.uid}/stories/${piece}/delete`)
    expect(answer.status).toBe(404)
  })

  it('answer a chosen status a given number of times, set through the control endpoint', async () => {
    await fetch(`${standin.url}/__standin/faults`, { method: 'POST', body: JSON.stringify({ route: 'listStories', status: 503, times: 1 }) })
    expect((await get(owner, `/api/${owner.uid}/stories`)).status).toBe(503)
    expect((await get(owner, `/api/${owner.uid}/stories`)).status).toBe(200)
  })

  it('let requests through before the fault, and answer late', async () => {
    standin.faults.set('listStories', { status: 500, after: 1, times: 1 })
    expect((await get(owner, `/api/${owner.uid}/stories`)).status).toBe(200)
    expect((await get(owner, `/api/${owner.uid}/stories`)).status).toBe(500)
    standin.faults.set('listStories', { delay: 300, times: 1 })
    const started = Date.now()
    expect((await get(owner, `/api/${owner.uid}/stories`)).status).toBe(200)
    expect(Date.now() - started).toBeGreaterThanOrEqual(290)
  })

  it('drop the connection until the fault is cleared', async () => {
    standin.faults.set('*', { drop: true })
    await expect(get(owner, `/api/${owner.uid}/account`)).rejects.toThrow()
    await fetch(`${standin.url}/__standin/faults/clear`, { method: 'POST' })
    expect((await get(owner, `/api/${owner.uid}/account`)).body).toMatchObject({ uid: owner.uid, email: 'owner@example.com' })
  })
})
