import { afterEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { packHead, type ChapterPack } from '@library/model'
import type { LocalStoryService } from '@library/services/local-story-service'
import { createPackWorkingStore, type PackWorkingStore } from '@library/services/pack-working-store'
import { SqlJsDriver } from '@library/storage/sql-js-driver'
import { loadSqlJs } from '@library/storage/sql-js-loader'
import { browserHarness, manualClock, sealed } from '@library/services/testing/fixtures'
import type { SegmentRecord } from '@shell/api'
import type { SaveState } from '@workspace/story/save-state'
import { accountPassRecorder, guestPassRecorder, PASS_BEHIND_QUEUE_TEXT, type ChapterHeadRef, type PassRecorder } from './pass-recorders'
import type { PassState } from './pass-states'
import { useProofreading, type ProofEditor } from './use-proofreading'

// Every case builds real story databases; a busy machine running the whole suite needs more than the default.
vi.setConfig({ testTimeout: 30_000 })

afterEach(() => {
  vi.unstubAllGlobals()
})

/** One serial lane, like the page's save road. */
function lane() {
  let tail: Promise<unknown> = Promise.resolve()
  return <T>(task: () => Promise<T>): Promise<T> => {
    const run = tail.then(task)
    tail = run.catch(() => undefined)
    return run
  }
}

/** The editor as far as the pass reads it: focusing a block moves the caret and reports the selection. */
interface FakeEditor extends ProofEditor {
  caret: string | null
  selection: string[] | null
  blurred: number
}

function fakeEditor(onSelection: () => void): FakeEditor {
  const editor: FakeEditor = {
    caret: null as string | null,
    selection: null as string[] | null,
    blurred: 0,
    selectionBlockIds: () => editor.selection ?? (editor.caret ? [editor.caret] : []),
    currentBlockId: () => editor.caret,
    focusBlock(id: string) {
      editor.caret = id
      editor.selection = null
      onSelection()
    },
    blurEditor() { editor.blurred++ },
    getContent: () => null,
  }
  return editor
}

interface PageOptions {
  status?: string
  recorder: PassRecorder
  states: PassState[]
  base: ChapterHeadRef
  guest: boolean
  reload?: () => Promise<void>
  lockedError?: (error: unknown) => boolean
}

/** The page around the pass: its states, base, save state, lane and editor. */
function page(options: PageOptions) {
  const status = ref(options.status ?? 'proofreading')
  const states = ref<PassState[]>(options.states)
  const segment = { id: 'ch', kind: 'chapter', word_count: 7, proofed_blocks: 0, touched_blocks: 0, total_blocks: 0 } as SegmentRecord
  const frontMatter = { id: 'fm', kind: 'front-matter', word_count: 1, proofed_blocks: 0, touched_blocks: 0, total_blocks: 4 } as SegmentRecord
  const seen = {
    base: options.base as ChapterHeadRef | null,
    saveStates: [] as SaveState[],
    reloads: 0,
    gates: 0,
    cached: [] as { pack: ChapterPack, manifestId: string, counter: number }[],
    dirty: false,
    flushed: 0,
  }
  const exclusive = lane()
  const scope = effectScope()
  const proof = scope.run(() => useProofreading({
    status: () => status.value,
    states,
    chapterId: () => 'ch',
    segments: () => [frontMatter, segment],
    base: () => seen.base,
    setBase: (head) => { seen.base = head },
    ready: () => true,
    editor: () => editor,
    flush: async () => { seen.flushed++ },
    exclusive,
    recorder: () => options.recorder,
    setSaveState: (state) => { seen.saveStates.push(state) },
    isDirty: () => seen.dirty,
    isGuest: () => options.guest,
    cacheSegment: (_id, entry) => { seen.cached.push(entry) },
    reloadChapter: async () => {
      seen.reloads++
      await options.reload?.()
    },
    isLockedError: options.lockedError ?? (() => false),
    raiseGate: () => { seen.gates++ },
  }))!
  const editor = fakeEditor(() => proof.onSelectionChange())
  return { proof, states, status, segment, seen, editor, exclusive, stop: () => scope.stop() }
}

const passedIds = (states: PassState[]) => states.filter((state) => state.passed).map((state) => state.blockId)

/** A guest story whose first chapter holds `count` blocks, through the real local story service. */
async function guestChapter(count: number) {
  const clock = manualClock()
  const service: LocalStoryService = browserHarness().service(clock.now)
  const story = await service.createStory({ title: 'Salt' })
  const chapterId = story.segment_order[0]!
  const ids = Array.from({ length: count }, () => crypto.randomUUID())
  const empty = await service.fetchChapterDoc(story.id, chapterId)
  await service.saveChapterEdit(story.id, chapterId, {
    order: ids, changed: ids.map((blockId, i) => ({ blockId, content: sealed(`Block ${i}`), wordCount: 2 })),
    baseManifestId: empty.manifestId, baseCounter: empty.counter,
  })
  const doc = await service.fetchChapterDoc(story.id, chapterId)
  const calls = {
    recordPass: vi.fn((_chapter: string, blockId: string) => service.recordPass(story.id, chapterId, blockId)),
    removePass: vi.fn((_chapter: string, blockId: string) => service.removePass(story.id, chapterId, blockId)),
  }
  const stored = async () => (await service.fetchChapterDoc(story.id, chapterId)).blocks
    .map(({ blockId, passed, everPassed }) => ({ blockId, passed, everPassed }))
  return {
    ids, calls, stored, service, storyId: story.id, chapterId,
    states: doc.blocks.map(({ blockId, passed, everPassed }) => ({ blockId, passed, everPassed })),
    base: { manifestId: doc.manifestId, counter: doc.counter },
  }
}

describe('marking in a guest story', () => {
  it('approves block by block, moving on, and blurs after the last with no highlight until the editor is focused', async () => {
    const chapter = await guestChapter(3)
    const [one, two, three] = chapter.ids
    const { proof, states, seen, editor } = page({ recorder: guestPassRecorder(chapter.calls), states: chapter.states, base: chapter.base, guest: true })
    editor.focusBlock(one!)

    await proof.markProofread([one!], true)
    expect(passedIds(states.value)).toEqual([one])
    expect(editor.caret).toBe(two)
    expect(seen.base!.counter).toBeGreaterThan(chapter.base.counter)

    editor.focusBlock(three!)
    await proof.markProofread([three!], true)
    expect(editor.blurred).toBe(1)
    expect(proof.showCurrentBlock.value).toBe(false)
    expect(proof.caretBlock.value).toBeNull()
    proof.onSelectionChange()
    expect(proof.caretBlock.value).toBeNull()
    proof.onEditorFocus()
    expect(proof.showCurrentBlock.value).toBe(true)
    expect(proof.caretBlock.value).toBe(three)

    expect(await chapter.stored()).toEqual(states.value)
    expect(seen.saveStates).toEqual(['saving', 'saved', 'saving', 'saved'])
    expect(seen.flushed).toBe(2)
  })

  it('marks only the unapproved blocks of a selection, and withdraws all when all are approved', async () => {
    const chapter = await guestChapter(3)
    const [one, two, three] = chapter.ids
    const { proof, states, editor } = page({ recorder: guestPassRecorder(chapter.calls), states: chapter.states, base: chapter.base, guest: true })
    editor.focusBlock(two!)
    await proof.markProofread([two!], false)
    chapter.calls.recordPass.mockClear()

    editor.selection = chapter.ids
    await proof.markFromBar()
    expect(chapter.calls.recordPass.mock.calls.map(([, id]) => id)).toEqual([one, three])
    expect(passedIds(states.value)).toEqual(chapter.ids)

    await proof.markProofread(chapter.ids, true)
    expect(chapter.calls.removePass).toHaveBeenCalledTimes(3)
    expect(states.value).toEqual(chapter.ids.map((blockId) => ({ blockId, passed: false, everPassed: false })))
    expect(await chapter.stored()).toEqual(states.value)
  })

  it('withdrawing a block approved on an older revision leaves it touched', async () => {
    const chapter = await guestChapter(1)
    const [one] = chapter.ids
    const { proof, states, seen } = page({ recorder: guestPassRecorder(chapter.calls), states: chapter.states, base: chapter.base, guest: true })
    await proof.markAll()
    // Outside drafting an edit makes a new revision, so the approval stays on the old one.
    await chapter.service.saveStoryMeta(chapter.storyId, { status: 'proofreading' })
    const edited = await chapter.service.saveChapterEdit(chapter.storyId, chapter.chapterId, {
      order: [one!], changed: [{ blockId: one!, content: sealed('Changed'), wordCount: 1 }],
      baseManifestId: seen.base!.manifestId, baseCounter: seen.base!.counter,
    })
    expect(edited.ok).toBe(true)
    seen.base = { ...seen.base!, counter: (edited as { counter: number }).counter }
    await proof.confirmReset()
    expect(states.value).toEqual([{ blockId: one, passed: false, everPassed: true }])
    expect(await chapter.stored()).toEqual(states.value)
  })

  it('does nothing while the pass is off, but still navigates', async () => {
    const chapter = await guestChapter(3)
    const { proof, states, editor, seen } = page({
      status: 'drafting', recorder: guestPassRecorder(chapter.calls), states: chapter.states, base: chapter.base, guest: true,
    })
    editor.focusBlock(chapter.ids[0]!)
    await proof.markProofread([chapter.ids[0]!], true)
    await proof.markAll()
    expect(chapter.calls.recordPass).not.toHaveBeenCalled()
    expect(passedIds(states.value)).toEqual([])
    expect(seen.flushed).toBe(0)
    expect(proof.statusMap.value).toBeUndefined()
    expect(proof.proofProgress.value).toBeNull()

    proof.navigate(1)
    expect(editor.caret).toBe(chapter.ids[1])
  })

  it('keeps passes stored before a failure, and the page keeps its states and base; a guest chapter is not reloaded', async () => {
    const chapter = await guestChapter(3)
    chapter.calls.recordPass.mockImplementation(async (_c, blockId) => {
      if (blockId === chapter.ids[1]) throw new Error('disk full')
      return chapter.service.recordPass(chapter.storyId, chapter.chapterId, blockId)
    })
    const { proof, states, seen } = page({ recorder: guestPassRecorder(chapter.calls), states: chapter.states, base: chapter.base, guest: true })
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    await proof.markAll()
    expect(seen.saveStates).toEqual(['saving', 'error'])
    expect(passedIds(states.value)).toEqual([])
    expect(seen.base).toEqual(chapter.base)
    expect(seen.reloads).toBe(0)
    expect(passedIds(await chapter.stored())).toEqual([chapter.ids[0]])
  })

  it('a locked key raises the unlock gate', async () => {
    const locked = new Error('app/story-locked')
    const { proof, seen } = page({
      recorder: { record: async () => { throw locked } },
      states: [{ blockId: 'a', passed: false, everPassed: false }], base: { manifestId: 'm', counter: 1 }, guest: false,
      lockedError: (error) => error === locked,
    })
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    await proof.markAll()
    expect(seen.saveStates).toEqual(['saving', 'error'])
    expect([seen.gates, seen.reloads]).toEqual([1, 0])
  })
})

describe('the pass in the page lane', () => {
  it('waits for the save in flight, and a change report that arrives meanwhile reads the base the pass left', async () => {
    const chapter = await guestChapter(1)
    const { proof, seen, exclusive } = page({ recorder: guestPassRecorder(chapter.calls), states: chapter.states, base: chapter.base, guest: true })
    const order: string[] = []
    let finishSave!: () => void
    void exclusive(() => new Promise<void>((resolve) => { finishSave = () => { order.push('save'); resolve() } }))
    const marking = proof.markAll()
    await nextTick()
    const laterReport = exclusive(async () => { order.push(`report on ${seen.base!.counter}`) })
    expect(chapter.calls.recordPass).not.toHaveBeenCalled()
    finishSave()
    await Promise.all([marking, laterReport])
    expect(order).toEqual(['save', `report on ${chapter.base.counter + 1}`])
  })

  it('an edit withdraws approvals at once while the pass is on, and the segment counters follow the states', async () => {
    const states = [{ blockId: 'a', passed: true, everPassed: true }, { blockId: 'b', passed: true, everPassed: true }]
    const { proof, states: live, segment } = page({ recorder: { record: vi.fn() }, states, base: { manifestId: 'm', counter: 1 }, guest: true })
    proof.onBlocksChanged(['b'])
    await nextTick()
    expect(proof.statusMap.value).toEqual({ a: 'passed', b: 'touched' })
    expect(segment).toMatchObject({ proofed_blocks: 1, touched_blocks: 1, total_blocks: 2 })
    expect(proof.storyProof.value).toMatchObject({ chaptersTotal: 1, chaptersRevisited: 1, total: 2 })
    expect(live.value[1]).toEqual({ blockId: 'b', passed: false, everPassed: true })
  })
})

/** A working store holding one chapter of `count` blocks, as the server's pack. */
async function accountChapter(count: number) {
  const store: PackWorkingStore = createPackWorkingStore({
    openDb: async () => {
      const database = new (await loadSqlJs()).Database()
      return { driver: new SqlJsDriver(database), close: () => database.close() }
    },
  })
  await store.loadStoryPack(null)
  const manifestId = crypto.randomUUID()
  await store.loadChapter('ch', {
    format: 'wold-chapter-pack', version: 1, passes: [], revisions: [],
    manifests: [{ id: manifestId, name: 'main', is_active: true, save_counter: 0, created_at: 1, entries: [] }],
  })
  const ids = Array.from({ length: count }, () => crypto.randomUUID())
  const applied = await store.applyEdit('ch', {
    order: ids, changed: ids.map((blockId) => ({ blockId, content: sealed('Words'), wordCount: 1 })), baseManifestId: manifestId, baseCounter: 0,
  })
  const counter = (applied.result as { counter: number }).counter
  const doc = await store.getChapterDoc('ch')
  return { store, ids, base: { manifestId, counter }, states: doc.blocks.map(({ blockId, passed, everPassed }) => ({ blockId, passed, everPassed })) }
}

describe('marking in an account story', () => {
  it('records every block in the working store and sends the chapter pack once, against the noted base', async () => {
    const chapter = await accountChapter(3)
    const saveChapterPack = vi.fn(async (_id: string, payload: { pack: ChapterPack, base: ChapterHeadRef }) =>
      ({ ok: true as const, manifestId: payload.base.manifestId, counter: 41 }))
    const recorder = accountPassRecorder({ store: () => chapter.store, saveChapterPack, hasPendingSave: async () => false, replay: vi.fn() })
    const { proof, states, seen } = page({ recorder, states: chapter.states, base: chapter.base, guest: false })
    await proof.markAll()
    expect(saveChapterPack).toHaveBeenCalledTimes(1)
    const [, payload] = saveChapterPack.mock.calls[0]!
    expect(payload).toMatchObject({ base: chapter.base, word_count: 7 })
    expect(payload.pack.passes.map((pass) => pass.block_id).sort()).toEqual([...chapter.ids].sort())
    expect(seen.base).toEqual({ manifestId: chapter.base.manifestId, counter: 41 })
    expect(seen.cached).toEqual([{ pack: payload.pack, manifestId: chapter.base.manifestId, counter: 41 }])
    expect(passedIds(states.value)).toEqual(chapter.ids)

    await proof.confirmReset()
    expect(saveChapterPack.mock.calls[1]![1].pack.passes).toEqual([])
    expect(states.value.every((state) => !state.passed && !state.everPassed)).toBe(true)
  })

  it('leaves the base at the head of the pack it sent, so the next edit is no conflict', async () => {
    const chapter = await accountChapter(2)
    const recorder = accountPassRecorder({
      store: () => chapter.store,
      saveChapterPack: async (_id, { pack }) => ({ ok: true as const, ...packHead(pack) }),
      hasPendingSave: async () => false,
      replay: vi.fn(),
    })
    const { proof, seen } = page({ recorder, states: chapter.states, base: chapter.base, guest: false })
    await proof.markAll()
    expect(seen.base!.counter).toBeGreaterThan(chapter.base.counter)
    const edit = await chapter.store.applyEdit('ch', {
      order: chapter.ids, changed: [{ blockId: chapter.ids[0]!, content: sealed('Edited'), wordCount: 1 }],
      baseManifestId: seen.base!.manifestId, baseCounter: seen.base!.counter,
    })
    expect(edit.result.ok).toBe(true)
  })

  it.each([
    ['a conflict', async () => ({ ok: false as const, conflict: { counter: 9 } })],
    ['a network failure (never queued)', async () => { throw new TypeError('Failed to fetch') }],
  ])('%s says "error" and reloads the chapter, keeping the states and base', async (_name, save) => {
    const chapter = await accountChapter(2)
    const recorder = accountPassRecorder({ store: () => chapter.store, saveChapterPack: save, hasPendingSave: async () => false, replay: vi.fn() })
    const { proof, states, seen } = page({ recorder, states: chapter.states, base: chapter.base, guest: false })
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    await proof.markAll()
    expect(seen.saveStates).toEqual(['saving', 'error'])
    expect(seen.reloads).toBe(1)
    expect(seen.base).toEqual(chapter.base)
    expect(passedIds(states.value)).toEqual([])
  })

  it('sends the chapter\'s offline save first, and fails without sending marks while it stays queued', async () => {
    const chapter = await accountChapter(1)
    let pending = true
    const replay = vi.fn(async () => { pending = false })
    const saveChapterPack = vi.fn(async () => ({ ok: true as const, manifestId: chapter.base.manifestId, counter: 5 }))
    const recorder = accountPassRecorder({ store: () => chapter.store, saveChapterPack, hasPendingSave: async () => pending, replay })
    const { proof, seen } = page({ recorder, states: chapter.states, base: chapter.base, guest: false })
    await proof.markAll()
    expect([replay.mock.calls.length, saveChapterPack.mock.calls.length]).toEqual([1, 1])

    const stuck = accountPassRecorder({ store: () => chapter.store, saveChapterPack, hasPendingSave: async () => true, replay })
    await expect(stuck.record('unmark', 'ch', chapter.ids, seen.base!, 1)).rejects.toThrow(PASS_BEHIND_QUEUE_TEXT)
    expect(saveChapterPack).toHaveBeenCalledTimes(1)
  })
})

describe('the legend', () => {
  it.each([
    ['opens by itself the first time the pass is on, and marks it seen', null, true],
    ['stays closed once seen', '1', false],
  ])('%s', async (_name, flag, opens) => {
    const items = new Map<string, string>(flag ? [['iw-proof-legend-seen', flag]] : [])
    vi.stubGlobal('localStorage', { getItem: (key: string) => items.get(key) ?? null, setItem: (key: string, value: string) => items.set(key, value) })
    const { proof, status } = page({ status: 'drafting', recorder: { record: vi.fn() }, states: [], base: { manifestId: 'm', counter: 0 }, guest: true })
    expect(proof.legendOpen.value).toBe(false)
    status.value = 'proofreading'
    await nextTick()
    expect(proof.legendOpen.value).toBe(opens)
    expect(items.get('iw-proof-legend-seen')).toBe('1')
  })
})
