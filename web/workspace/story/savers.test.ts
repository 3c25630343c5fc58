import { describe, expect, it, vi } from 'vitest'
import type { ChapterPack, StoryPack } from '@library/model'
import type { PackWorkingStore } from '@library/services/pack-working-store'
import {
  accountChapterSaver, guestChapterSaver, saveStoryPackForCuts, type AccountSaverParts, type SaverPacks, type SaverQueue,
  type SaverService,
} from './savers'

const pack = (counter: number): ChapterPack => ({
  format: 'wold-chapter-pack', version: 1, passes: [], revisions: [],
  manifests: [{ id: 'm', name: 'main', is_active: true, save_counter: counter, created_at: 0, entries: [] }],
})
const storyPack = (counter: number): StoryPack => ({ format: 'wold-story-pack', version: 1, counter, cuts: [], revisions: [] })
const networkError = () => new TypeError('Failed to fetch')
const serverError = () => Object.assign(new Error('Internal error'), { statusCode: 500 })

interface Overrides {
  packs?: Partial<SaverPacks>
  service?: Partial<SaverService>
  queue?: Partial<SaverQueue>
}

/** An account page whose working store takes every edit (head 2 over base 1) unless told otherwise. */
function account(overrides: Overrides = {}, { cutOccurred = false } = {}) {
  let storyPackCounter = 4
  const store = {
    applyEdit: vi.fn(async () => ({ result: { ok: true, counter: 2 }, pack: pack(2), cutOccurred })),
    repackStoryPack: vi.fn(async () => storyPack(storyPackCounter)),
    mergeStoryPack: vi.fn(async () => {}),
    setStoryPackCounter: vi.fn((counter: number) => { storyPackCounter = counter }),
  }
  const packs: SaverPacks = {
    store: () => store as unknown as PackWorkingStore,
    cutBinLoaded: () => true,
    loadCutBin: vi.fn(async () => false),
    accepted: vi.fn(),
    rollback: vi.fn(async () => {}),
    ...overrides.packs,
  }
  const service: SaverService = {
    saveChapterPack: vi.fn(async () => ({ ok: true as const, manifestId: 'm', counter: 2 })),
    saveStoryPack: vi.fn(async (payload) => ({ ok: true as const, counter: payload.pack.counter })),
    fetchStoryPack: vi.fn(async () => ({ pack: storyPack(7), counter: 7 })),
    ...overrides.service,
  }
  const queue: SaverQueue = {
    queueSave: vi.fn(async () => true),
    queueStoryPackSave: vi.fn(async () => true),
    hasPendingSave: vi.fn(async () => false),
    replay: vi.fn(async () => 'drained' as const),
    lastReplayFailure: () => networkError(),
    ...overrides.queue,
  }
  const parts: AccountSaverParts = { packs, service, queue, reportError: vi.fn() }
  const save = () => accountChapterSaver('c', parts).save(['b'], [], 'm', 1, 10)
  return { parts, packs, service, queue, store, save }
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
    const { packs, service, queue, save } = account()
    expect(await save()).toEqual({ ok: true, manifestId: 'm', counter: 2 })
    expect(service.saveChapterPack).toHaveBeenCalledWith('c', { pack: pack(2), base: { manifestId: 'm', counter: 1 }, word_count: 10 })
    expect(packs.accepted).toHaveBeenCalledWith('c', { pack: pack(2), manifestId: 'm', counter: 2 })
    expect(queue.replay).toHaveBeenCalled()
  })

  it.each([
    ['a lost connection is queued and reported offline', networkError(), true, { ok: true, manifestId: 'm', counter: 2, offline: true }],
    ['a refusal is queued and reported as failed', serverError(), true, { ok: true, manifestId: 'm', counter: 2, refused: true }],
  ])('%s', async (_name, error, queued, result) => {
    const { packs, queue, save } = account({
      service: { saveChapterPack: vi.fn(async () => { throw error }) }, queue: { queueSave: vi.fn(async () => queued) },
    })
    expect(await save()).toEqual(result)
    expect(queue.queueSave).toHaveBeenCalledWith('c', { pack: pack(2), base: { manifestId: 'm', counter: 1 }, word_count: 10 })
    expect(packs.rollback).not.toHaveBeenCalled()
  })

  it('takes the edit back out of the working store and fails when nothing could be queued', async () => {
    const { packs, save } = account({
      service: { saveChapterPack: vi.fn(async () => { throw networkError() }) }, queue: { queueSave: vi.fn(async () => false) },
    })
    await expect(save()).rejects.toThrow('Failed to fetch')
    expect(packs.rollback).toHaveBeenCalledWith('c')
  })

  it.each([
    ['a lost connection', networkError(), { offline: true }],
    ['a refusal', serverError(), { refused: true }],
  ])('sends a save of a chapter with a queued save through the queue and its replay, stopped by %s', async (_name, failure, flag) => {
    const { service, queue, save } = account({
      queue: { hasPendingSave: vi.fn(async () => true), replay: vi.fn(async () => 'still-offline' as const), lastReplayFailure: () => failure },
    })
    expect(await save()).toEqual({ ok: true, manifestId: 'm', counter: 2, ...flag })
    expect(service.saveChapterPack).not.toHaveBeenCalled()
    expect(queue.queueSave).toHaveBeenCalled()
  })

  it.each([
    ['the store', { applyEdit: async () => ({ result: { ok: false, conflict: { counter: 3 } }, pack: null, cutOccurred: false }) }],
    ['the server', {}],
  ])('answers a conflict of %s with {ok: false}', async (name, storeOverride) => {
    const { queue, store, save } = account(
      name === 'the server' ? { service: { saveChapterPack: vi.fn(async () => ({ ok: false as const, conflict: {} })) } } : {})
    Object.assign(store, storeOverride)
    expect(await save()).toEqual({ ok: false })
    expect(queue.queueSave).not.toHaveBeenCalled()
  })

  it('sends the story pack first after a cut, and queues it with the chapter when offline', async () => {
    const online = account({}, { cutOccurred: true })
    await online.save()
    expect(online.service.saveStoryPack).toHaveBeenCalledWith({ pack: storyPack(5), base: { counter: 4 } })
    expect(online.store.setStoryPackCounter).toHaveBeenCalledWith(5)

    const offline = account({ service: { saveStoryPack: vi.fn(async () => { throw networkError() }) } }, { cutOccurred: true })
    expect(await offline.save()).toMatchObject({ ok: true, offline: true })
    expect(offline.service.saveChapterPack).not.toHaveBeenCalled()
    expect(offline.queue.queueStoryPackSave).toHaveBeenCalledWith({ pack: storyPack(5), base: { counter: 4 } })
  })

  it('refuses an offline cut when no story pack was ever loaded', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { packs, save } = account({
      packs: { cutBinLoaded: () => false }, service: { saveChapterPack: vi.fn(async () => { throw networkError() }) },
    }, { cutOccurred: true })
    expect(await save()).toEqual({ ok: false })
    expect(packs.rollback).toHaveBeenCalled()
  })
})

describe('saveStoryPackForCuts', () => {
  it('retries a first conflict with the server\'s counter and gives up on a second', async () => {
    const answers = [{ ok: false as const, conflict: { counter: 7 } }, { ok: true as const, counter: 8 }]
    const { parts, service, store } = account({ service: { saveStoryPack: vi.fn(async () => answers.shift()!) } })
    expect(await saveStoryPackForCuts(parts, false)).toBe(true)
    expect(vi.mocked(service.saveStoryPack).mock.calls[1]![0]).toEqual({ pack: storyPack(8), base: { counter: 7 } })
    expect(store.setStoryPackCounter).toHaveBeenLastCalledWith(8)

    const refused = account({ service: { saveStoryPack: vi.fn(async () => ({ ok: false as const, conflict: { counter: 7 } })) } })
    expect(await saveStoryPackForCuts(refused.parts, false)).toBe(false)
    expect(refused.service.saveStoryPack).toHaveBeenCalledTimes(2)
    expect(refused.parts.reportError).toHaveBeenCalled()
  })
})
