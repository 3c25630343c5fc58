// Protecting and unprotecting an account story against the stand-in of the web service, through the real client:
// every chapter pack, comment and the cut bin go back with the bases the service expects.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { startStandin } from '../../standin/server.mjs'
import { setApiBase } from '@shell/api-base'
import {
  isSealed, newChapterPack, openIfSealed, sealContent, storyKeyRing, unwrapContent, wrapContent,
  type NodeJSON, type PackRevision, type SealedEnvelope,
} from '@library/model'
import { storyApi } from '@library/services/story-api'
import { applyProtection } from './protection-actions'

vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 })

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

const UID = 'ada'
let standin: { url: string, close(): Promise<void> }

beforeAll(async () => {
  standin = await startStandin()
  setApiBase(standin.url)
  session.user = { uid: UID, getIdToken: async () => emulatorToken(UID) }
})

afterAll(async () => {
  storyKeyRing.clear()
  await standin.close()
})

const para = (words: string): NodeJSON =>
  ({ type: 'paragraph', attrs: { block_id: crypto.randomUUID() }, content: [{ type: 'text', text: words }] })
const textOf = (node: NodeJSON): string => node.text ?? (node.content ?? []).map(textOf).join('')

/** Every revision the service holds for the story (chapters and cut bin), as cipher and text. */
async function storedRevisions(storyId: string, chapterIds: string[], key: CryptoKey | null) {
  const packs = await Promise.all(chapterIds.map((id) => storyApi.fetchChapterPack(UID, storyId, id)))
  const { pack: bin } = await storyApi.fetchStoryPack(UID, storyId)
  const revisions: PackRevision[] = [...packs.flatMap((entry) => entry.pack.revisions), ...(bin?.revisions ?? [])]
  return Promise.all(revisions.map(async (revision) => ({
    cipher: (revision.content as SealedEnvelope).cipher,
    text: textOf(unwrapContent(await openIfSealed(revision.content, key))),
  })))
}

describe('account story protection against the service', () => {
  it('protects and unprotects chapters, comments and the cut bin', async () => {
    const created = await storyApi.createStory(UID, 'Loom')
    const chapterId = (await storyApi.addSegment(UID, created.id, { title: 'One' })).id
    const chapterIds = [chapterId]
    const head = await storyApi.fetchChapterPack(UID, created.id, chapterId)
    const pack = newChapterPack(await sealContent(wrapContent(para('The loom hummed.')), null), 3, 'drafting', Date.now())
    expect(await storyApi.saveChapterPack(UID, created.id, chapterId, {
      pack, base: { manifestId: head.manifestId, counter: head.counter }, word_count: 3,
    })).toMatchObject({ ok: true })
    const binned = newChapterPack(await sealContent(wrapContent(para('A cut line.')), null), 3, 'drafting', Date.now()).revisions
    const { counter } = await storyApi.fetchStoryPack(UID, created.id)
    expect(await storyApi.saveStoryPack(UID, created.id, {
      pack: { format: 'wold-story-pack', version: 1, counter: counter + 1, cuts: [], revisions: binned }, base: { counter },
    })).toMatchObject({ ok: true })
    await storyApi.addComment(UID, created.id, { id: crypto.randomUUID(), segment_id: chapterId, body: 'Slow this down', quote: 'hummed' })

    const story = await storyApi.fetchStory(UID, created.id)
    const protectedNow = await applyProtection({
      action: 'enable', story, uid: UID, password: 'correct horse', confirm: 'correct horse', accountPassword: '',
      wantRecovery: false, offlineBlocked: false, flushPending: async () => {},
    })
    if (protectedNow.kind !== 'done') throw new Error(`protect failed: ${JSON.stringify(protectedNow)}`)
    expect((await storyApi.fetchStory(UID, created.id)).encryption).toEqual(protectedNow.encryption)
    expect(await storedRevisions(created.id, chapterIds, protectedNow.key)).toEqual([
      { cipher: 'aes-256-gcm', text: 'The loom hummed.' }, { cipher: 'aes-256-gcm', text: 'A cut line.' },
    ])
    const [comment] = await storyApi.listComments(UID, created.id, chapterId)
    expect(isSealed(comment!.body) && isSealed(comment!.quote)).toBe(true)

    storyKeyRing.set(created.id, protectedNow.key!)
    const removed = await applyProtection({
      action: 'remove', story: { ...story, encryption: protectedNow.encryption }, uid: UID, password: '', confirm: '',
      accountPassword: '', wantRecovery: false, offlineBlocked: false, flushPending: async () => {},
    })
    expect(removed).toEqual({ kind: 'done', encryption: null, key: null })
    expect((await storyApi.fetchStory(UID, created.id)).encryption).toBeNull()
    expect(await storedRevisions(created.id, chapterIds, null)).toEqual([
      { cipher: 'none', text: 'The loom hummed.' }, { cipher: 'none', text: 'A cut line.' },
    ])
    expect(await storyApi.listComments(UID, created.id, chapterId)).toEqual([
      expect.objectContaining({ body: 'Slow this down', quote: 'hummed', replies: [] }),
    ])
  })
})
