import { describe, expect, it, vi } from 'vitest'
import type { ChapterPack, StoryPack } from '@library/model'
import type { PackWorkingStore } from '@library/services/pack-working-store'
import { accountChapterSaver, guestChapterSaver, saveStoryPackForCuts, type AccountSaverContext } from './savers'

const pack = (counter: number): ChapterPack => ({
  format: 'wold-chapter-pack', version: 1, passes: [], revisions: [],
  manifests: [{ id: 'm', name: 'main', is_active: true, save_counter: counter, created_at: 0, entries: [] }],
})
const storyPack = (counter: number): StoryPack => ({ format: 'wold-story-pack', version: 1, counter, cuts: [], revisions: [] })
const networkError = () => new TypeError('Failed to fetch')
const serverError = () => Object.assign(new Error('Internal error'), { statusCode: 500 })

/** An account page whose working store takes every edit (head 2 over base 1) unless told otherwise. */
function account(overrides: Partial<AccountSaverContext> = {}, { cutOccurred = false } = {}) {
  let storyPackCounter = 4
  const store = {
    applyEdit: vi.fn(async () => ({ result: { ok: true, counter: 2 }, pack: pack(2), cutOccurred })),
    repackStoryPack: vi.fn(async () => storyPack(storyPackCounter)),
    mergeStoryPack: vi.fn(async () => {}),
    setStoryPackCounter: vi.fn((counter: number) => { storyPackCounter = counter }),
  }
  const ctx: AccountSaverContext = {
    packWolds: () => store as unknown as PackWorkingStore,
    saveChapterPack: vi.fn(async () => ({ ok: true as const, manifestId: 'm', counter: 2 })),
    saveStoryPack: vi.fn(async (payload) => ({ ok: true as const, counter: payload.pack.counter })),
    fetchStoryPack: vi.fn(async () => ({ pack: storyPack(7), counter: 7 })),
    cacheSegment: vi.fn(),
    queueSave: vi.fn(async () => true),
    queueStoryPackSave: vi.fn(async () => true),
    onBackOnline: vi.fn(),
    isStoryPackLoaded: () => true,
    loadStoryPack: vi.fn(async () => false),
    reportError: vi.fn(),
    isNetworkError: (error) => !(error as { statusCode?: number }).statusCode,
    activeCounter: (p) => ({ manifestId: p.manifests[0]!.id, counter: p.manifests[0]!.save_counter }),
    hasPendingSave: vi.fn(async () => false),
    replay: vi.fn(async () => 'drained' as const),
    lastReplayFailure: () => networkError(),
    rollbackChapter: vi.fn(async () => {}),
    ...overrides,
  }
  const save = () => accountChapterSaver('c', ctx).save(['b'], [], 'm', 1, 10)
  return { ctx, store, save }
}

describe('guestChapterSaver', () => {
  it.each([
    ['a saved edit keeps the manifest and takes the new counter', { ok: true, counter: 5 }, { ok: true, manifestId: 'm', counter: 5 }],
    ['a conflict', { ok: false, conflict: { counter: 9 } }, { ok: false }],
  ])('%s', async (_name, answer, result) => {
    const applyEdit = vi.fn(async () => answer as never)
    expect(await guestChapterSaver('c', { applyEdit }).save(['b'], [], 'm', 4, 3)).toEqual(result)
    expect(applyEdit).toHaveBeenCalledWith('c', { order: ['b'], changed: [], baseManifestId: 'm', baseCounter: 4 })
  })

  it('refuses a null answer', async () => {
    await expect(guestChapterSaver('c', { applyEdit: async () => null }).save([], [], 'm', 0, 0))
      .rejects.toThrow('applyEdit returned null for a guest story')
  })
})

describe('accountChapterSaver', () => {
  it('sends the pack against the page\'s base, caches it and starts a replay', async () => {
    const { ctx, save } = account()
    expect(await save()).toEqual({ ok: true, manifestId: 'm', counter: 2 })
    expect(ctx.saveChapterPack).toHaveBeenCalledWith('c', { pack: pack(2), base: { manifestId: 'm', counter: 1 }, word_count: 10 })
    expect(ctx.cacheSegment).toHaveBeenCalledWith('c', { pack: pack(2), manifestId: 'm', counter: 2 })
    expect(ctx.onBackOnline).toHaveBeenCalled()
  })

  it.each([
    ['a lost connection is queued and reported offline', networkError(), true, { ok: true, manifestId: 'm', counter: 2, offline: true }],
    ['a refusal is queued and reported as failed', serverError(), true, { ok: true, manifestId: 'm', counter: 2, refused: true }],
  ])('%s', async (_name, error, queued, result) => {
    const { ctx, save } = account({ saveChapterPack: vi.fn(async () => { throw error }), queueSave: vi.fn(async () => queued) })
    expect(await save()).toEqual(result)
    expect(ctx.queueSave).toHaveBeenCalledWith('c', { pack: pack(2), base: { manifestId: 'm', counter: 1 }, word_count: 10 })
    expect(ctx.rollbackChapter).not.toHaveBeenCalled()
  })

  it('takes the edit back out of the working store and fails when nothing could be queued', async () => {
    const { ctx, save } = account({ saveChapterPack: vi.fn(async () => { throw networkError() }), queueSave: vi.fn(async () => false) })
    await expect(save()).rejects.toThrow('Failed to fetch')
    expect(ctx.rollbackChapter).toHaveBeenCalledWith('c')
  })

  it.each([
    ['a lost connection', networkError(), { offline: true }],
    ['a refusal', serverError(), { refused: true }],
  ])('sends a save of a chapter with a queued save through the queue and its replay, stopped by %s', async (_name, failure, flag) => {
    const { ctx, save } = account({
      hasPendingSave: vi.fn(async () => true), replay: vi.fn(async () => 'still-offline' as const), lastReplayFailure: () => failure,
    })
    expect(await save()).toEqual({ ok: true, manifestId: 'm', counter: 2, ...flag })
    expect(ctx.saveChapterPack).not.toHaveBeenCalled()
    expect(ctx.queueSave).toHaveBeenCalled()
  })

  it.each([
    ['the store', { applyEdit: async () => ({ result: { ok: false, conflict: { counter: 3 } }, pack: null, cutOccurred: false }) }],
    ['the server', {}],
  ])('answers a conflict of %s with {ok: false}', async (name, storeOverride) => {
    const { ctx, store, save } = account(name === 'the server' ? { saveChapterPack: vi.fn(async () => ({ ok: false as const, conflict: {} })) } : {})
    Object.assign(store, storeOverride)
    expect(await save()).toEqual({ ok: false })
    expect(ctx.queueSave).not.toHaveBeenCalled()
  })

  it('sends the story pack first after a cut, and queues it with the chapter when offline', async () => {
    const online = account({}, { cutOccurred: true })
    await online.save()
    expect(online.ctx.saveStoryPack).toHaveBeenCalledWith({ pack: storyPack(5), base: { counter: 4 } })
    expect(online.store.setStoryPackCounter).toHaveBeenCalledWith(5)

    const offline = account({ saveStoryPack: vi.fn(async () => { throw networkError() }) }, { cutOccurred: true })
    expect(await offline.save()).toMatchObject({ ok: true, offline: true })
    expect(offline.ctx.saveChapterPack).not.toHaveBeenCalled()
    expect(offline.ctx.queueStoryPackSave).toHaveBeenCalledWith({ pack: storyPack(5), base: { counter: 4 } })
  })

  it('refuses an offline cut when no story pack was ever loaded', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { ctx, save } = account({ isStoryPackLoaded: () => false, saveChapterPack: vi.fn(async () => { throw networkError() }) }, { cutOccurred: true })
    expect(await save()).toEqual({ ok: false })
    expect(ctx.rollbackChapter).toHaveBeenCalled()
  })
})

describe('saveStoryPackForCuts', () => {
  it('retries a first conflict with the server\'s counter and gives up on a second', async () => {
    const answers = [{ ok: false as const, conflict: { counter: 7 } }, { ok: true as const, counter: 8 }]
    const { ctx, store } = account({ saveStoryPack: vi.fn(async () => answers.shift()!) })
    expect(await saveStoryPackForCuts(ctx, false)).toBe(true)
    expect(vi.mocked(ctx.saveStoryPack).mock.calls[1]![0]).toEqual({ pack: storyPack(8), base: { counter: 7 } })
    expect(store.setStoryPackCounter).toHaveBeenLastCalledWith(8)

    const refused = account({ saveStoryPack: vi.fn(async () => ({ ok: false as const, conflict: { counter: 7 } })) })
    expect(await saveStoryPackForCuts(refused.ctx, false)).toBe(false)
    expect(refused.ctx.saveStoryPack).toHaveBeenCalledTimes(2)
    expect(refused.ctx.reportError).toHaveBeenCalled()
  })
})
