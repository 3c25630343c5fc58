// @vitest-environment happy-dom
// Protection of guest stories runs against real story databases (the local story service in page storage);
// account stories against an in-memory server behind the story-service facade.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  createStoryEncryption, isSealed, openIfSealed, sealContent, sealString, storyKeyRing, unwrapContent, wrapContent,
  type NodeJSON, type SealedEnvelope, type StoryEncryption,
} from '@library/model'
import { getLocalStoryService } from '@library/services/local-story-service'
import { storyApi } from '@library/services/story-api'
import type { CommentRecord, FullStoryRecord } from '@shell/api'
import { LOCAL_WORKSPACE } from '@shell/session/workspace'
import {
  ACCOUNT_PASSWORD_TEXT, MISMATCH_TEXT, OFFLINE_TEXT, SHARED_TEXT, SHORT_TEXT, UNLOCK_FIRST_TEXT,
  applyProtection, type ProtectionRequest,
} from './protection-actions'
import { resealStory } from './reseal'
import { ENTER_ACCOUNT_PASSWORD_TEXT, WRONG_ACCOUNT_PASSWORD_TEXT, WRONG_PASSWORD_TEXT, unlockStory } from './unlock'

// Every protect and unlock derives keys with the full iteration count.
vi.setConfig({ testTimeout: 30_000 })

// The identity provider knows one account password (its real check runs in recovery-password.test.ts).
vi.mock('@library/account/auth-actions', () => ({ isAccountPassword: async (password: string) => password === 'account pw' }))

const para = (words: string): NodeJSON =>
  ({ type: 'paragraph', attrs: { block_id: crypto.randomUUID() }, content: [{ type: 'text', text: words }] })
const sealBlock = (node: NodeJSON, key: CryptoKey | null) => sealContent(wrapContent(node), key)
const textOf = (node: NodeJSON): string => node.text ?? (node.content ?? []).map(textOf).join('')

const PASSWORD = 'correct horse'

function request(story: FullStoryRecord, overrides: Partial<ProtectionRequest> = {}): ProtectionRequest {
  return {
    action: 'enable', story, uid: LOCAL_WORKSPACE, password: PASSWORD, confirm: PASSWORD, accountPassword: '',
    wantRecovery: false, offlineBlocked: false, flushPending: async () => {}, ...overrides,
  }
}

afterEach(() => {
  vi.restoreAllMocks()
  storyKeyRing.clear()
})

// ---- Guest stories --------------------------------------------------------------------------------------------------

/** A guest story of three chapters of two paragraphs each, stored without a key. */
async function guestStory(): Promise<FullStoryRecord> {
  const created = await storyApi.createStory(LOCAL_WORKSPACE, 'Salt')
  // A new story comes with its first chapter.
  const [first] = (await fetchStory(created.id)).segments
  const firstHead = await storyApi.fetchChapterDoc(LOCAL_WORKSPACE, created.id, first!.id)
  for (const name of ['One', 'Two', 'Three']) {
    const chapter = name === 'One'
      ? { id: first!.id, manifestId: firstHead!.manifestId, counter: firstHead!.counter }
      : await storyApi.addSegment(LOCAL_WORKSPACE, created.id, { title: name })
    const blocks = [para(`${name} begins.`), para(`${name} ends.`)]
    const changed = await Promise.all(blocks.map(async (block) =>
      ({ blockId: block.attrs!.block_id as string, content: await sealBlock(block, null), wordCount: 2 })))
    await storyApi.saveChapterEdit(LOCAL_WORKSPACE, created.id, chapter.id, {
      order: changed.map((block) => block.blockId), changed, baseManifestId: chapter.manifestId!, baseCounter: chapter.counter!,
    })
  }
  return fetchStory(created.id)
}

const fetchStory = (id: string) => storyApi.fetchStory(LOCAL_WORKSPACE, id)

/** Every chapter's blocks: the cipher each is stored with, and its text when the key opens it. */
async function readChapters(story: FullStoryRecord, key: CryptoKey | null) {
  return Promise.all(story.segments.map(async (segment) => {
    const chapter = await storyApi.fetchChapterDoc(LOCAL_WORKSPACE, story.id, segment.id)
    return Promise.all(chapter!.blocks.map(async (block) => ({
      cipher: (block.content as SealedEnvelope).cipher,
      text: textOf(unwrapContent(await openIfSealed(block.content, key))),
    })))
  }))
}

const allTexts = ['One begins.', 'One ends.', 'Two begins.', 'Two ends.', 'Three begins.', 'Three ends.']
const texts = (chapters: { text: string }[][]) => chapters.flat().map((block) => block.text)
const ciphers = (chapters: { cipher: string }[][]) => chapters.map((blocks) => blocks.map((block) => block.cipher))

/**
 * Fails the rewrite of a story file at its `nth` revision, in as many rewrites as asked: the write fails midway,
 * inside the file's own transaction.
 */
function failRewrites(nth: number, times = Infinity) {
  const service = getLocalStoryService()
  const real = service.rewriteRevisionContents.bind(service)
  let rewrites = 0
  return vi.spyOn(service, 'rewriteRevisionContents').mockImplementation((id, rewrite, rewriteDictionary) => {
    const failing = ++rewrites <= times
    let revisions = 0
    return real(id, async (content) => {
      if (failing && ++revisions === nth) throw new Error('disk full')
      return rewrite(content)
    }, rewriteDictionary)
  })
}

/** Every revision the story file keeps (history and cut bin included), as the cipher it is stored with. */
async function storedCiphers(storyId: string): Promise<string[]> {
  const bundle = await storyApi.exportStory(LOCAL_WORKSPACE, storyId)
  return [...bundle.chapters.flatMap((chapter) => chapter.pack.revisions), ...(bundle.story_pack?.revisions ?? [])]
    .map((revision) => (revision.content as SealedEnvelope).cipher)
}

/** A later version of the first paragraph of chapter "Two" while editing, so the first one stays as history. */
async function reviseWithHistory(story: FullStoryRecord, key: CryptoKey | null): Promise<void> {
  await storyApi.saveStoryMeta(LOCAL_WORKSPACE, story.id, { status: 'editing' })
  const chapter = (await storyApi.fetchChapterDoc(LOCAL_WORKSPACE, story.id, story.segments[1]!.id))!
  const [first] = chapter.blocks
  const revised = { ...para('Two begins again.'), attrs: { block_id: first!.blockId } }
  // A day later: the earlier revision is settled and kept.
  const later = Date.now() + 24 * 3600_000
  vi.spyOn(Date, 'now').mockReturnValue(later)
  await storyApi.saveChapterEdit(LOCAL_WORKSPACE, story.id, story.segments[1]!.id, {
    order: chapter.blocks.map((block) => block.blockId),
    changed: [{ blockId: first!.blockId, content: await sealBlock(revised, key), wordCount: 3 }],
    baseManifestId: chapter.manifestId, baseCounter: chapter.counter,
  })
  vi.mocked(Date.now).mockRestore()
}

async function protect(story: FullStoryRecord) {
  const outcome = await applyProtection(request(story))
  if (outcome.kind !== 'done') throw new Error(`protect failed: ${JSON.stringify(outcome)}`)
  return { ...outcome, story: await fetchStory(story.id) }
}

describe('guest story protection', () => {
  it('protects every chapter, unlocks with the password only, and a wrong password changes nothing', async () => {
    const story = await guestStory()
    const progress: number[] = []
    const outcome = await applyProtection(request(story, { onProgress: (percent) => progress.push(percent) }))
    expect(outcome.kind).toBe('done')
    expect(progress).toEqual([33, 67, 100])
    const stored = await fetchStory(story.id)
    expect(stored.encryption).toMatchObject({ mode: 'password' })

    const wrong = await unlockStory(stored.encryption!, 'story', 'wrong horse')
    expect(wrong).toEqual({ ok: false, text: WRONG_PASSWORD_TEXT })
    const before = await readChapters(stored, (outcome as { key: CryptoKey }).key)
    expect(ciphers(before).flat().every((cipher) => cipher === 'aes-256-gcm')).toBe(true)
    await expect(readChapters(stored, null)).rejects.toThrow(/app\/story-locked/)

    const unlocked = await unlockStory(stored.encryption!, 'story', PASSWORD)
    if (!unlocked.ok) throw new Error('unlock failed')
    expect(unlocked.repairRecovery).toBe(false)
    expect(texts(await readChapters(stored, unlocked.key))).toEqual(allTexts)
    expect((await fetchStory(story.id)).encryption).toEqual(stored.encryption)
  })

  it('changes the password without rewriting a chapter', async () => {
    const { story, key } = await protect(await guestStory())
    storyKeyRing.set(story.id, key!)
    const heads = await Promise.all(story.segments.map((s) => storyApi.fetchChapterDoc(LOCAL_WORKSPACE, story.id, s.id)))
    const outcome = await applyProtection(request(story, { action: 'change', password: 'new password', confirm: 'new password', offlineBlocked: true }))
    expect(outcome.kind).toBe('done')
    const record = (await fetchStory(story.id)).encryption!
    expect((await unlockStory(record, 'story', PASSWORD)).ok).toBe(false)
    const unlocked = await unlockStory(record, 'story', 'new password')
    expect(unlocked.ok && texts(await readChapters(story, unlocked.key))).toEqual(allTexts)
    const after = await Promise.all(story.segments.map((s) => storyApi.fetchChapterDoc(LOCAL_WORKSPACE, story.id, s.id)))
    expect(after.map((chapter) => chapter!.counter)).toEqual(heads.map((chapter) => chapter!.counter))
  })

  it('removes protection: readable text, book metadata and plan texts, no record, no key kept', async () => {
    const protectedStory = await protect(await guestStory())
    const { key } = protectedStory
    const id = protectedStory.story.id
    storyKeyRing.set(id, key!)
    // What the page seals in a protected story besides the chapters.
    await storyApi.saveStoryMeta(LOCAL_WORKSPACE, id, { book_meta: await sealString(JSON.stringify({ author: 'Ada Quill' }), key) })
    await storyApi.saveSegmentMeta(LOCAL_WORKSPACE, id, protectedStory.story.segments[1]!.id, { synopsis: await sealString('A storm', key) })
    const story = await fetchStory(id)
    expect(await applyProtection(request(story, { action: 'remove' }))).toEqual({ kind: 'done', encryption: null, key: null })
    const stored = await fetchStory(story.id)
    expect(stored.book_meta).toEqual({ author: 'Ada Quill' })
    expect(stored.segments[1]!.synopsis).toBe('A storm')
    // The page's record follows what was stored.
    expect(story.book_meta).toEqual({ author: 'Ada Quill' })
    expect(story.segments[1]!.synopsis).toBe('A storm')
    expect(stored.encryption).toBeNull()
    expect(storyKeyRing.get(story.id)).toBeNull()
    const chapters = await readChapters(stored, null)
    expect(ciphers(chapters).flat().every((cipher) => cipher === 'none')).toBe(true)
    expect(texts(chapters)).toEqual(allTexts)
  })

  it('a removal that fails midway leaves everything readable with the old password, and a retry completes it', async () => {
    const { story, key, encryption } = await protect(await guestStory())
    storyKeyRing.set(story.id, key!)
    failRewrites(3, 1)
    const outcome = await applyProtection(request(story, { action: 'remove' }))
    expect(outcome).toMatchObject({ kind: 'failed', stored: { encryption, key } })

    const stored = await fetchStory(story.id)
    expect(stored.encryption).toEqual(encryption)
    expect(storyKeyRing.get(story.id)).toBe(key)
    const unlocked = await unlockStory(stored.encryption!, 'story', PASSWORD)
    if (!unlocked.ok) throw new Error('the old password no longer unlocks')
    const chapters = await readChapters(stored, unlocked.key)
    expect(ciphers(chapters).flat().every((cipher) => cipher === 'aes-256-gcm')).toBe(true)
    expect(texts(chapters)).toEqual(allTexts)

    expect((await applyProtection(request(stored, { action: 'remove' }))).kind).toBe('done')
    expect(texts(await readChapters(stored, null))).toEqual(allTexts)
  })

  it('a protection that fails midway is undone: the story is as readable and unprotected as before', async () => {
    const story = await guestStory()
    failRewrites(3, 1)
    const outcome = await applyProtection(request(story))
    expect(outcome).toMatchObject({ kind: 'failed', stored: { encryption: null, key: null } })
    const stored = await fetchStory(story.id)
    expect(stored.encryption).toBeNull()
    const chapters = await readChapters(stored, null)
    expect(ciphers(chapters).flat().every((cipher) => cipher === 'none')).toBe(true)
    expect(texts(chapters)).toEqual(allTexts)
  })

  it('when the undo fails too, the story stays protected with the new password and the page gets the key', async () => {
    const story = await guestStory()
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    failRewrites(2)
    const outcome = await applyProtection(request(story))
    vi.restoreAllMocks()
    expect(logged).toHaveBeenCalledTimes(1)
    if (outcome.kind !== 'failed' || !outcome.stored?.key) throw new Error(`expected a kept key, got ${JSON.stringify(outcome)}`)
    const stored = await fetchStory(story.id)
    expect(stored.encryption).toEqual(outcome.stored.encryption)
    const unlocked = await unlockStory(stored.encryption!, 'story', PASSWORD)
    expect(unlocked.ok && texts(await readChapters(stored, unlocked.key))).toEqual(allTexts)
  })
})

describe('guest story history', () => {
  it('protecting and removing reseal the history too, so a story file export needs no forgotten key', async () => {
    const story = await guestStory()
    await reviseWithHistory(story, null)
    const plain = await storedCiphers(story.id)
    expect(plain.length).toBeGreaterThan(6)

    const { key } = await protect(story)
    expect(await storedCiphers(story.id)).toEqual(plain.map(() => 'aes-256-gcm'))
    storyKeyRing.set(story.id, key!)
    expect((await applyProtection(request(await fetchStory(story.id), { action: 'remove' }))).kind).toBe('done')
    expect(await storedCiphers(story.id)).toEqual(plain)
  })
})

describe('refusals', () => {
  const story = (fields: Partial<FullStoryRecord> = {}) =>
    ({ id: 'story-1', encryption: null, segments: [], deleted: [], shared_uids: [], share_token: null, ...fields }) as unknown as FullStoryRecord
  let record: StoryEncryption

  beforeEach(async () => {
    record ??= (await createStoryEncryption(PASSWORD, null)).record
  })

  it.each([
    ['offline changes wait', () => request(story(), { offlineBlocked: true }), OFFLINE_TEXT],
    ['the story is shared with a friend', () => request(story({ shared_uids: ['u2'] })), SHARED_TEXT],
    ['the story has a share link', () => request(story({ share_token: 'tok' })), SHARED_TEXT],
    ['the password is short', () => request(story(), { password: 'seven77', confirm: 'seven77' }), SHORT_TEXT],
    ['the confirmation differs', () => request(story(), { confirm: 'correct horsE' }), MISMATCH_TEXT],
    ['recovery has no account password', () => request(story(), { uid: 'u1', wantRecovery: true }), ACCOUNT_PASSWORD_TEXT],
    ['change without the key', () => request(story({ encryption: record }), { action: 'change' }), UNLOCK_FIRST_TEXT],
    ['recovery without the key', () => request(story({ encryption: record }), { uid: 'u1', action: 'recovery' }), UNLOCK_FIRST_TEXT],
    ['removal without the key', () => request(story({ encryption: record }), { action: 'remove' }), UNLOCK_FIRST_TEXT],
    ['removal while offline', () => request(story({ encryption: record }), { action: 'remove', offlineBlocked: true }), OFFLINE_TEXT],
  ])('refuses when %s, writing nothing', async (_case, make, text) => {
    const save = vi.spyOn(storyApi, 'saveEncryption')
    expect(await applyProtection(make())).toEqual({ kind: 'refused', text })
    expect(save).not.toHaveBeenCalled()
  })
})

// ---- Account stories ------------------------------------------------------------------------------------------------

/** The server side of one account story: chapter packs with history, comments and the cut bin. */
function accountServer(key: CryptoKey | null) {
  const state = {
    encryption: null as StoryEncryption | null,
    packs: new Map<string, { pack: { revisions: { block_id: string, rev_no: number, content: unknown }[] }, counter: number }>(),
    comments: [] as CommentRecord[],
    storyPack: null as null | { counter: number, revisions: { block_id: string, rev_no: number, content: unknown }[] },
    saves: [] as unknown[],
  }
  vi.spyOn(storyApi, 'saveEncryption').mockImplementation(async (_uid, _id, encryption) => { state.encryption = encryption })
  vi.spyOn(storyApi, 'fetchChapterPack').mockImplementation(async (_uid, _id, segmentId) => {
    const entry = state.packs.get(segmentId)!
    return { pack: structuredClone(entry.pack), manifestId: `m-${segmentId}`, counter: entry.counter } as never
  })
  vi.spyOn(storyApi, 'saveChapterPack').mockImplementation(async (_uid, _id, segmentId, save) => {
    const entry = state.packs.get(segmentId)!
    if (save.base.counter !== entry.counter) return { ok: false, conflict: { counter: entry.counter } }
    state.saves.push({ segmentId, word_count: save.word_count })
    state.packs.set(segmentId, { pack: save.pack as never, counter: entry.counter + 1 })
    return { ok: true, manifestId: `m-${segmentId}`, counter: entry.counter + 1 }
  })
  vi.spyOn(storyApi, 'listComments').mockImplementation(async (_uid, _id, segmentId) =>
    structuredClone(state.comments.filter((comment) => comment.segment_id === segmentId)))
  vi.spyOn(storyApi, 'editComment').mockImplementation(async (_uid, _id, commentId, edit) => {
    Object.assign(state.comments.find((comment) => comment.id === commentId)!, edit)
  })
  vi.spyOn(storyApi, 'fetchStoryPack').mockImplementation(async () =>
    ({ pack: structuredClone(state.storyPack), counter: state.storyPack?.counter ?? 0 }) as never)
  vi.spyOn(storyApi, 'saveStoryPack').mockImplementation(async (_uid, _id, save) => {
    if (save.base.counter !== state.storyPack?.counter) return { ok: false, conflict: {} }
    state.storyPack = save.pack as never
    return { ok: true, counter: save.pack.counter }
  })
  vi.spyOn(storyApi, 'saveSegmentMeta').mockResolvedValue()
  vi.spyOn(storyApi, 'saveStoryMeta').mockResolvedValue()
  return {
    state,
    async seed() {
      for (const id of ['c1', 'c2']) {
        const revisions = await Promise.all([1, 2].map(async (rev) =>
          ({ block_id: `${id}-b`, rev_no: rev, content: await sealBlock(para(`${id} draft ${rev}`), key) })))
        state.packs.set(id, { pack: { revisions }, counter: 4 })
      }
      const seal = (text: string) => (key ? sealString(text, key) : Promise.resolve(text))
      state.comments.push({
        id: 'k1', segment_id: 'c1', body: await seal('Tighten this') as never, quote: '' as never, author_uid: 'u1',
        created_at: 1, resolved: false, replies: [{ author_uid: 'u2', body: await seal('Agreed') as never, created_at: 2 }],
      })
      state.storyPack = { counter: 7, revisions: [{ block_id: 'cut', rev_no: 1, content: await sealBlock(para('cut text'), key) }] }
    },
  }
}

const accountStory = (encryption: StoryEncryption | null) => ({
  id: 's1', encryption, deleted: [], shared_uids: [], share_token: null, book_meta: null,
  segments: [{ id: 'c1', word_count: 12 }, { id: 'c2' }],
}) as unknown as FullStoryRecord

describe('account story protection', () => {
  it('reseals every revision with its history, the comments and the cut bin, against their bases', async () => {
    const server = accountServer(null)
    await server.seed()
    const outcome = await applyProtection(request(accountStory(null), { uid: 'u1', wantRecovery: true, accountPassword: 'account pw' }))
    if (outcome.kind !== 'done') throw new Error('protect failed')
    expect(server.state.encryption).toEqual(outcome.encryption)
    expect(outcome.encryption!.mode).toBe('password_recovery')
    expect(storyKeyRing.getAccountPassword()).toBe('account pw')

    const revisions = [...server.state.packs.values()].flatMap((entry) => entry.pack.revisions).concat(server.state.storyPack!.revisions)
    expect(revisions.map((revision) => (revision.content as SealedEnvelope).cipher)).toEqual(Array(5).fill('aes-256-gcm'))
    const opened = await Promise.all(revisions.map(async (r) => textOf(unwrapContent(await openIfSealed(r.content, outcome.key)))))
    expect(opened).toEqual(['c1 draft 1', 'c1 draft 2', 'c2 draft 1', 'c2 draft 2', 'cut text'])
    expect(server.state.saves).toEqual([{ segmentId: 'c1', word_count: 12 }, { segmentId: 'c2', word_count: 0 }])
    expect(server.state.storyPack!.counter).toBe(8)
    const [comment] = server.state.comments
    expect(isSealed(comment!.body) && isSealed(comment!.replies[0]!.body)).toBe(true)
    expect(comment!.quote).toBe('')

    // The account password opens it too.
    const recovered = await unlockStory(outcome.encryption!, 'account', 'ignored: the remembered one is used')
    expect(recovered.ok).toBe(true)
  })

  it('removal turns every sealed text back into plain text', async () => {
    const { record, key } = await createStoryEncryption(PASSWORD, null)
    const server = accountServer(key)
    await server.seed()
    storyKeyRing.set('s1', key)
    expect((await applyProtection(request(accountStory(record), { uid: 'u1', action: 'remove' }))).kind).toBe('done')
    expect(server.state.encryption).toBeNull()
    const revisions = [...server.state.packs.values()].flatMap((entry) => entry.pack.revisions)
    expect(revisions.every((revision) => (revision.content as SealedEnvelope).cipher === 'none')).toBe(true)
    expect(server.state.comments[0]).toMatchObject({ body: 'Tighten this', quote: '', replies: [{ author_uid: 'u2', body: 'Agreed', created_at: 2 }] })
  })

  it('a conflict on a chapter stops the walk with the chapter named', async () => {
    const server = accountServer(null)
    await server.seed()
    vi.spyOn(storyApi, 'saveChapterPack').mockResolvedValue({ ok: false, conflict: {} })
    await expect(resealStory({ uid: 'u1', story: accountStory(null) }, { from: null, to: null }))
      .rejects.toThrow('resealAccountChapterPack: save conflict on segment c1')
  })

  it.each([
    ['off', 'password_recovery', 'password'],
    ['on', 'password', 'password_recovery'],
  ])('turns recovery %s', async (_way, from, to) => {
    const { record: base, key } = await createStoryEncryption(PASSWORD, from === 'password_recovery' ? 'account pw' : null)
    accountServer(key)
    storyKeyRing.set('s1', key)
    const outcome = await applyProtection(request(accountStory(base), { uid: 'u1', action: 'recovery', accountPassword: 'account pw' }))
    if (outcome.kind !== 'done') throw new Error('recovery change failed')
    expect(outcome.encryption!.mode).toBe(to)
    expect('recovery' in outcome.encryption!).toBe(to === 'password_recovery')
  })
})

describe('unlocking', () => {
  it('asks for an account password when none is typed or remembered', async () => {
    const { record } = await createStoryEncryption(PASSWORD, 'account pw')
    expect(await unlockStory(record, 'account', '')).toEqual({ ok: false, text: ENTER_ACCOUNT_PASSWORD_TEXT })
    expect(await unlockStory(record, 'account', 'not it')).toEqual({ ok: false, text: WRONG_ACCOUNT_PASSWORD_TEXT })
    expect(storyKeyRing.getAccountPassword()).toBeNull()
    expect((await unlockStory(record, 'account', 'account pw')).ok).toBe(true)
    expect(storyKeyRing.getAccountPassword()).toBe('account pw')
  })

  it('asks for a recovery repair when the remembered account password no longer opens the recovery wrap', async () => {
    const { record } = await createStoryEncryption(PASSWORD, 'old account pw')
    storyKeyRing.setAccountPassword('new account pw')
    const outcome = await unlockStory(record, 'story', PASSWORD)
    expect(outcome).toMatchObject({ ok: true, repairRecovery: true })
  })
})
