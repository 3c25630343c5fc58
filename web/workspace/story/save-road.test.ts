import { describe, expect, it, vi } from 'vitest'
import type { ManuscriptDoc, NodeJSON } from '@library/model'
import { createSaveRoad, type ChapterBase, type SaveRoadHooks } from './save-road'
import { useChapterLoader } from './use-chapter-loader'
import type { SaveState } from './save-state'
import type { SaverResult, SealedChange } from './savers'

const para = (id: string, text: string): NodeJSON => ({ type: 'paragraph', attrs: { block_id: id }, content: [{ type: 'text', text }] })
const doc = (...content: NodeJSON[]): ManuscriptDoc => ({ type: 'doc', content })

function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((ok, fail) => { resolve = ok; reject = fail })
  return { promise, resolve, reject }
}

interface Call { order: string[], changed: string[], baseCounter: number }

/** A page around the road: its base, state and generation, and a saver whose answers the test gives one by one. */
function page(initial: ChapterBase | null, overrides: Partial<SaveRoadHooks> = {}) {
  let base = initial
  let generation = 1
  const states: SaveState[] = []
  const calls: Call[] = []
  const answers: ReturnType<typeof deferred<SaverResult>>[] = []
  const next = () => {
    const answer = deferred<SaverResult>()
    answers.push(answer)
    return answer
  }
  const hooks: SaveRoadHooks = {
    base: () => base,
    setBase: (value) => { base = value },
    generation: () => generation,
    chapterOf: () => 'c',
    sealBlock: async (node) => ({ sealed: node }),
    saver: () => ({
      save: (order: string[], changed: SealedChange[], _manifestId: string, baseCounter: number) => {
        calls.push({ order, changed: changed.map((block) => block.blockId), baseCounter })
        return (answers[calls.length - 1] ?? next()).promise
      },
    }),
    setState: (state) => { states.push(state) },
    isDirty: () => false,
    afterSave: vi.fn(),
    preserveConflict: vi.fn(async () => true),
    reload: vi.fn(async () => { generation++ }),
    renameBlocksInEditor: vi.fn(),
    ...overrides,
  }
  return { road: createSaveRoad(hooks), hooks, states, calls, next, base: () => base, bumpGeneration: () => generation++ }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('the save road', () => {
  it('lets a report made during a slow save wait for it and diff against the base it left', async () => {
    const p = page({ manifestId: 'm', counter: 1, doc: doc(para('a', 'one')) })
    const first = p.next()
    const second = p.next()
    const one = p.road.report(doc(para('a', 'one more')), 1, 2)
    await settle()
    const two = p.road.report(doc(para('a', 'one more'), para('b', 'two')), 1, 3)
    await settle()
    expect(p.calls).toHaveLength(1)
    first.resolve({ ok: true, manifestId: 'm', counter: 2 })
    await one
    await settle()
    expect(p.calls[1]).toEqual({ order: ['a', 'b'], changed: ['b'], baseCounter: 2 })
    second.resolve({ ok: true, manifestId: 'm', counter: 3 })
    await two
    expect(p.base()?.counter).toBe(3)
    expect(p.states.at(-1)).toBe('saved')
  })

  it('keeps the base when a save throws, so the next report sends every block changed since', async () => {
    const p = page({ manifestId: 'm', counter: 1, doc: doc(para('a', 'one')) })
    p.next().reject(new Error('disk full'))
    p.next().resolve({ ok: true, manifestId: 'm', counter: 2 })
    await p.road.report(doc(para('a', 'changed')), 1, 1)
    expect(p.states.at(-1)).toBe('error')
    expect(p.base()?.counter).toBe(1)
    await p.road.report(doc(para('a', 'changed'), para('b', 'more')), 1, 2)
    expect(p.calls[1]).toEqual({ order: ['a', 'b'], changed: ['a', 'b'], baseCounter: 1 })
  })

  it('keeps a copy of the author\'s text before reloading after a conflict, and the report that waited behind it', async () => {
    const p = page({ manifestId: 'm', counter: 1, doc: doc(para('a', 'one')) })
    const conflict = p.next()
    const one = p.road.report(doc(para('a', 'mine')), 1, 1)
    const waited = p.road.report(doc(para('a', 'mine, newer')), 1, 2)
    await settle()
    conflict.resolve({ ok: false })
    await Promise.all([one, waited])
    expect(p.states).toContain('error')
    expect(p.hooks.preserveConflict).toHaveBeenNthCalledWith(1, 'c', doc(para('a', 'mine')))
    expect(p.hooks.reload).toHaveBeenCalledTimes(1)
    // The waiting report belongs to the replaced editor: kept as a copy too, never saved over the reloaded chapter.
    expect(p.hooks.preserveConflict).toHaveBeenNthCalledWith(2, 'c', doc(para('a', 'mine, newer')))
    expect(p.calls).toHaveLength(1)
  })

  it('does not reload over the author\'s text when no copy could be kept', async () => {
    const p = page({ manifestId: 'm', counter: 1, doc: doc(para('a', 'one')) })
    vi.mocked(p.hooks.preserveConflict).mockResolvedValue(false)
    p.next().resolve({ ok: false })
    await p.road.report(doc(para('a', 'mine')), 1, 1)
    expect(p.hooks.reload).not.toHaveBeenCalled()
    expect(p.states.at(-1)).toBe('error')
  })

  it('sends nothing without a base', async () => {
    const p = page(null)
    await p.road.report(doc(para('a', 'x')), 1, 1)
    expect(p.calls).toHaveLength(0)
    expect(p.states).toEqual(['error'])
  })

  it('gives blocks the store holds elsewhere new ids, in the editor too, and saves again', async () => {
    const p = page({ manifestId: 'm', counter: 1, doc: doc(para('a', 'one')) })
    p.next().reject(Object.assign(new Error('app/block-id-taken: block ids already used elsewhere in the story: x'), { blockIds: ['x'] }))
    p.next().resolve({ ok: true, manifestId: 'm', counter: 2 })
    await p.road.report(doc(para('a', 'one'), para('x', 'pasted')), 1, 2)
    const renamed = vi.mocked(p.hooks.renameBlocksInEditor).mock.calls[0]![0]
    const fresh = renamed.get('x')!
    expect(fresh).toMatch(/^[0-9a-f-]{36}$/)
    expect(p.calls[1]).toEqual({ order: ['a', fresh], changed: [fresh], baseCounter: 1 })
    expect(p.base()?.doc?.content[1]?.attrs?.block_id).toBe(fresh)
    expect(p.states.at(-1)).toBe('saved')
  })

  it('re-stamps a repeated block id before the diff', async () => {
    const p = page({ manifestId: 'm', counter: 1, doc: doc(para('a', 'one')) })
    p.next().resolve({ ok: true, manifestId: 'm', counter: 2 })
    await p.road.report(doc(para('a', 'one'), para('a', 'split')), 1, 2)
    expect(p.calls[0]!.order[0]).toBe('a')
    expect(p.calls[0]!.changed).toEqual([p.calls[0]!.order[1]])
  })

  it.each([
    ['another chapter was opened meanwhile', false],
    ['the chapter was deleted and the next one shown', true],
  ])('files a late report under the chapter its editor showed when %s', async (_name, deleted) => {
    const loader = useChapterLoader({
      canLoad: () => true, reset: () => {}, flush: async () => {}, load: async (id) => doc(para(`${id}1`, id)),
    })
    await loader.selectChapter('a')
    const editorOfA = loader.generation.value
    if (deleted) {
      loader.selectedSegmentId.value = 'b'
      await loader.loadChapter('b')
    } else {
      await loader.selectChapter('b')
    }
    const p = page({ manifestId: 'm', counter: 1, doc: doc(para('b1', 'b')) }, {
      generation: () => loader.generation.value,
      chapterOf: loader.chapterOf,
    })
    await p.road.report(doc(para('a1', 'typed in a')), editorOfA, 3)
    expect(p.hooks.preserveConflict).toHaveBeenCalledWith('a', doc(para('a1', 'typed in a')))
    expect(p.calls).toEqual([])
  })
})
