import { describe, expect, it, vi } from 'vitest'
import type { SaverResult } from '@workspace/story/savers'
import { deferred, pageWith, segment } from './testing/chapter-page'

describe('chapter order', () => {
  it('shows a move at once, sends the whole order, and puts the old order back when the service refuses', async () => {
    const page = pageWith({ segments: [segment('f1', 'front-matter'), segment('c1'), segment('c2'), segment('c3')] })
    const answer = deferred()
    page.api.reorderSegments.mockImplementationOnce(() => answer.promise)
    const moving = page.actions.move('c3', -1)
    expect(page.ids()).toEqual(['f1', 'c1', 'c3', 'c2'])
    expect(page.story.value!.segment_order).toEqual(['f1', 'c1', 'c3', 'c2'])
    answer.reject(new Error('offline'))
    await moving
    expect(page.ids()).toEqual(['f1', 'c1', 'c2', 'c3'])
    expect(page.states).toEqual([])
  })

  it('keeps a later order when an earlier one fails after it', async () => {
    const page = pageWith({ segments: [segment('c1'), segment('c2'), segment('c3')] })
    const first = deferred()
    page.api.reorderSegments.mockImplementationOnce(() => first.promise)
    const moving = page.actions.move('c1', 1)
    await page.actions.reorder(0, 2)
    first.reject(new Error('refused'))
    await moving
    expect(page.ids()).toEqual(['c1', 'c3', 'c2'])
  })

  it('does nothing in a finished story', async () => {
    const page = pageWith({ status: 'finished' })
    await page.actions.move('c1', 1)
    await page.actions.addChapter()
    await page.actions.restore('x')
    expect(page.calls).toEqual([])
    expect(page.ids()).toEqual(['c1', 'c2'])
  })
})

describe('adding', () => {
  it('appends a new chapter and opens it; a second request while one runs is ignored', async () => {
    const page = pageWith()
    const adding = page.actions.addChapter()
    void page.actions.addChapter()
    await adding
    expect(page.api.addSegment).toHaveBeenCalledTimes(1)
    expect(page.ids()).toEqual(['c1', 'c2', 'new1'])
    expect(page.story.value!.segments[2]).not.toHaveProperty('manifestId')
    expect(page.calls).toEqual(['add new1', 'select new1'])
    expect(page.actions.addingChapter.value).toBe(false)
  })

  it('adds nothing and says nothing when the service fails', async () => {
    const page = pageWith()
    page.api.addSegment.mockRejectedValueOnce(new Error('offline'))
    await page.actions.addChapter()
    expect(page.ids()).toEqual(['c1', 'c2'])
    expect(page.states).toEqual([])
  })

  it('puts a front-matter page after the existing front matter, saves its template and opens it', async () => {
    const page = pageWith({ segments: [segment('f1', 'front-matter'), segment('c1'), segment('c2')] })
    await page.actions.addFrontMatter('copyright')
    expect(page.api.addSegment).toHaveBeenCalledWith('local', 's1', { kind: 'front-matter', title: 'Copyright' })
    expect(page.ids()).toEqual(['f1', 'new1', 'c1', 'c2'])
    expect(page.calls).toEqual(['add new1', 'save-new new1', 'order f1,new1,c1,c2', 'select new1'])
    const [, doc, head] = vi.mocked(page.ctx.saveNewChapter).mock.calls[0]!
    expect(head).toEqual({ manifestId: 'm-new1', counter: 0 })
    const blockIds = doc.content.map((node) => node.attrs?.block_id)
    expect(new Set(blockIds).size).toBe(3)
    expect(blockIds.every((id) => typeof id === 'string' && id.length === 36)).toBe(true)
    expect(page.story.value!.segments[1]!.word_count).toBe(6)
    expect(page.states).toEqual(['saving', 'saved'])
  })

  it.each([
    { name: 'a refused content save', result: { ok: false } as SaverResult, ids: ['c1', 'c2'], states: ['saving', 'error'] },
    { name: 'a queued content save', result: { ok: true, manifestId: 'm', counter: 1, offline: true } as SaverResult, ids: ['new1', 'c1', 'c2'], states: ['saving', 'offline'] },
    // The story keeps the page last (so every export prints it last): it is listed there and the save failed.
    { name: 'an order the service refuses', result: { ok: true, manifestId: 'm', counter: 1 } as SaverResult, ids: ['c1', 'c2', 'new1'], states: ['saving', 'error'], refuseOrder: true },
  ])('front matter with $name', async ({ result, ids, states, refuseOrder }) => {
    const page = pageWith()
    vi.mocked(page.ctx.saveNewChapter).mockResolvedValueOnce(result)
    if (refuseOrder) page.api.reorderSegments.mockRejectedValueOnce(new Error('refused'))
    await page.actions.addFrontMatter('dedication')
    expect(page.ids()).toEqual(ids)
    expect(page.states).toEqual(states)
    expect(page.actions.addingFrontMatter.value).toBe(false)
  })

  it('ignores an unknown template', async () => {
    const page = pageWith()
    await page.actions.addFrontMatter('no-such-template')
    expect(page.calls).toEqual([])
  })
})

describe('splitting at the caret', () => {
  it('stores the new chapter with the tail, then trims the open one, places the new one after it and opens it', async () => {
    const page = pageWith({ segments: [segment('c1'), segment('c2')] })
    await page.actions.splitChapter()
    expect(page.calls).toEqual(['cancel', 'add new1', 'save-new new1', 'save-open c1', 'order c1,new1,c2', 'load new1'])
    expect(vi.mocked(page.ctx.saveOpenChapter).mock.calls[0]).toEqual(['c1', page.editor.splitAtCursor()!.before, 3])
    expect(page.story.value!.segments.map((s) => [s.id, s.word_count])).toEqual([['c1', 3], ['new1', 2], ['c2', 10]])
    expect(page.loader.selectedSegmentId.value).toBe('new1')
    expect(page.states).toEqual(['saving', 'saved'])
    expect(page.actions.splitting.value).toBe(false)
  })

  it.each([
    { name: 'a front-matter page', options: { segments: [segment('f1', 'front-matter'), segment('c1')], selected: 'f1' } },
    { name: 'a finished story', options: { status: 'finished' } },
    { name: 'no open chapter', options: { selected: null } },
  ])('does nothing on $name', async ({ options }) => {
    const page = pageWith(options)
    await page.actions.splitChapter()
    expect(page.calls).toEqual([])
    expect(page.states).toEqual([])
  })

  it('does nothing when the editor has no split to offer', async () => {
    const page = pageWith()
    page.setSplit(null)
    await page.actions.splitChapter()
    expect(page.calls).toEqual([])
  })

  it.each([
    { name: 'the new chapter cannot be added', fail: (page: ReturnType<typeof pageWith>) => page.api.addSegment.mockRejectedValueOnce(new Error('offline')), binned: [] },
    { name: 'the tail is refused', fail: (page: ReturnType<typeof pageWith>) => vi.mocked(page.ctx.saveNewChapter).mockResolvedValueOnce({ ok: false }), binned: ['delete new1'] },
    { name: 'saving the tail throws', fail: (page: ReturnType<typeof pageWith>) => vi.mocked(page.ctx.saveNewChapter).mockRejectedValueOnce(new Error('500')), binned: ['delete new1'] },
  ])('leaves the open chapter whole when $name', async ({ fail, binned }) => {
    const page = pageWith()
    fail(page)
    await page.actions.splitChapter()
    expect(page.ctx.saveOpenChapter).not.toHaveBeenCalled()
    expect(page.calls.filter((call) => call.startsWith('delete'))).toEqual(binned)
    expect(page.ids()).toEqual(['c1', 'c2'])
    expect(page.states).toEqual(['saving', 'error'])
  })

  it.each([
    { name: 'no chapter base', trimmed: null },
    { name: 'a refused trimmed save', trimmed: { ok: false } },
  ])('keeps the tail in both chapters and lists the new one on $name', async ({ trimmed }) => {
    const page = pageWith()
    vi.mocked(page.ctx.saveOpenChapter).mockResolvedValueOnce(trimmed as SaverResult | null)
    await page.actions.splitChapter()
    expect(page.calls).toEqual(['cancel', 'add new1', 'save-new new1'])
    expect(page.ctx.saveOpenChapter).toHaveBeenCalledTimes(1)
    expect(page.ids()).toEqual(['c1', 'c2', 'new1'])
    expect(page.states).toEqual(['saving', 'error'])
  })

  it('shows the new chapter at the end when the order cannot be saved, so the moved text stays in sight', async () => {
    const page = pageWith()
    page.api.reorderSegments.mockRejectedValueOnce(new Error('refused'))
    await page.actions.splitChapter()
    expect(page.ids()).toEqual(['c1', 'c2', 'new1'])
    expect(page.states).toEqual(['saving', 'error'])
  })

  it('reports offline when either half was only queued', async () => {
    const page = pageWith()
    vi.mocked(page.ctx.saveNewChapter).mockResolvedValueOnce({ ok: true, manifestId: 'm', counter: 1, offline: true })
    await page.actions.splitChapter()
    expect(page.states).toEqual(['saving', 'offline'])
  })
})

describe('the bin', () => {
  it('flushes the open chapter before binning it, heads the bin with it and opens the first remaining segment', async () => {
    const page = pageWith({ segments: [segment('f1', 'front-matter'), segment('c1'), segment('c2')], deleted: [{ ...segment('old'), deleted_at: 5 }] })
    page.actions.askDelete(page.story.value!.segments[1]!)
    await page.actions.confirmDelete()
    expect(page.calls).toEqual(['flush', 'delete c1', 'load f1'])
    expect(page.ids()).toEqual(['f1', 'c2'])
    expect(page.story.value!.deleted.map((s) => s.id)).toEqual(['c1', 'old'])
    expect(page.story.value!.deleted[0]!.deleted_at).toBeGreaterThan(5)
    expect(page.loader.selectedSegmentId.value).toBe('f1')
    expect(page.actions.toDelete.value).toBeNull()
  })

  it('bins another chapter without flushing or switching', async () => {
    const page = pageWith()
    page.actions.askDelete(page.story.value!.segments[1]!)
    await page.actions.confirmDelete()
    expect(page.calls).toEqual(['delete c2'])
    expect(page.loader.selectedSegmentId.value).toBe('c1')
  })

  it('selects none when the last segment goes', async () => {
    const page = pageWith({ segments: [segment('c1')] })
    page.actions.askDelete(page.story.value!.segments[0]!)
    await page.actions.confirmDelete()
    expect(page.loader.selectedSegmentId.value).toBeNull()
    expect(page.loader.currentContent.value).toBeNull()
    expect(page.calls).toEqual(['flush', 'delete c1'])
  })

  it.each([
    { name: 'delete', ask: 'askDelete', confirm: 'confirmDelete', call: 'deleteSegment', pending: 'toDelete' },
    { name: 'delete for good', ask: 'askPurge', confirm: 'confirmPurge', call: 'purgeSegment', pending: 'toPurge' },
  ] as const)('a failed $name leaves its dialog open and the lists as they were', async ({ ask, confirm, call, pending }) => {
    const page = pageWith({ deleted: [{ ...segment('old'), deleted_at: 5 }] })
    page.api[call].mockRejectedValueOnce(new Error('offline'))
    const target = ask === 'askDelete' ? page.story.value!.segments[1]! : page.story.value!.deleted[0]!
    page.actions[ask](target)
    await page.actions[confirm]()
    expect(page.actions[pending].value).toBe(target)
    expect(page.ids()).toEqual(['c1', 'c2'])
    expect(page.story.value!.deleted.map((s) => s.id)).toEqual(['old'])
  })

  it('restores to the end of the list without the bin time, and a failure says "error"', async () => {
    const page = pageWith({ deleted: [{ ...segment('old'), deleted_at: 5 }, { ...segment('older'), deleted_at: 4 }] })
    await page.actions.restore('old')
    expect(page.ids()).toEqual(['c1', 'c2', 'old'])
    expect(page.story.value!.segments[2]).not.toHaveProperty('deleted_at')
    expect(page.story.value!.deleted.map((s) => s.id)).toEqual(['older'])

    page.api.restoreSegment.mockRejectedValueOnce(new Error('offline'))
    await page.actions.restore('older')
    expect(page.states).toEqual(['error'])
    expect(page.story.value!.deleted.map((s) => s.id)).toEqual(['older'])
    await page.actions.restore('not-in-bin')
    expect(page.api.restoreSegment).toHaveBeenCalledTimes(2)
  })

  it('purges a bin entry', async () => {
    const page = pageWith({ deleted: [{ ...segment('old'), deleted_at: 5 }] })
    page.actions.askPurge(page.story.value!.deleted[0]!)
    await page.actions.confirmPurge()
    expect(page.calls).toEqual(['purge old'])
    expect(page.story.value!.deleted).toEqual([])
    expect(page.actions.toPurge.value).toBeNull()
  })
})

describe('titles, numbering and details', () => {
  it('cleans only titles that carry the new pattern, the open one in the heading too', async () => {
    const page = pageWith({ segments: [segment('c1', 'chapter', 'Chapter 3: Rain'), segment('c2', 'chapter', 'Rain'), segment('c3', 'chapter', 'Prologue')] })
    await page.actions.saveNumbering('Chapter ##: {title}', true)
    expect(page.calls).toEqual(['story {"chapter_numbering":"Chapter ##: {title}"}', 'meta c1 {"title":"Rain"}'])
    expect(page.story.value!.segments.map((s) => s.title)).toEqual(['Rain', 'Rain', 'Prologue'])
    expect(page.story.value!.chapter_numbering).toBe('Chapter ##: {title}')
    expect(page.ctx.headingTitle.value).toBe('Rain')
    expect(page.states).toEqual(['saving', 'saved'])
  })

  it.each([
    { name: 'the same pattern again', stored: 'Chapter ##', format: 'Chapter ##', clean: false, calls: [] },
    { name: 'numbering off', stored: 'Chapter ##', format: null, clean: false, calls: ['story {"chapter_numbering":null}'] },
    { name: 'no cleaning asked for', stored: null, format: 'Chapter ##: {title}', clean: false, calls: ['story {"chapter_numbering":"Chapter ##: {title}"}'] },
  ])('numbering: $name', async ({ stored, format, clean, calls }) => {
    const page = pageWith({ numbering: stored, segments: [segment('c1', 'chapter', 'Chapter 1: Dawn')] })
    await page.actions.saveNumbering(format, clean)
    expect(page.calls).toEqual(calls)
    expect(page.states).toEqual(['saving', 'saved'])
  })

  it('a failed numbering save says "error" and keeps the pattern shown', async () => {
    const page = pageWith({ numbering: 'Chapter ##' })
    page.api.saveStoryMeta.mockRejectedValueOnce(new Error('offline'))
    await page.actions.saveNumbering(null, false)
    expect(page.actions.numbering.value).toBe('Chapter ##')
    expect(page.states).toEqual(['saving', 'error'])
  })

  it('numbers the open chapter by its place among the chapters, and front matter not at all', () => {
    const page = pageWith({ numbering: 'Chapter ##', segments: [segment('f1', 'front-matter'), segment('c1'), segment('c2')], selected: 'c2' })
    expect(page.actions.currentHeadingParts.value).toEqual({ pre: 'Chapter 2', suf: '', showTitle: false })
    page.loader.selectedSegmentId.value = 'f1'
    expect(page.actions.currentHeadingParts.value).toBeNull()
    expect(page.actions.currentIsFrontMatter.value).toBe(true)
  })

  it('saves a chapter’s details and adopts them, the title also in the heading of the open chapter', async () => {
    const page = pageWith()
    page.actions.openDetails(page.story.value!.segments[0]!)
    await page.actions.saveDetails({ title: '', meta: { PoV: 'Ann' }, color: 'moss' })
    expect(page.calls).toEqual(['meta c1 {"title":"","meta":{"PoV":"Ann"},"color":"moss"}'])
    expect(page.story.value!.segments[0]).toMatchObject({ title: '', meta: { PoV: 'Ann' }, color: 'moss' })
    expect(page.ctx.headingTitle.value).toBe('')
  })

  it.each([
    { typed: '  The Harbour  ', calls: ['meta c1 {"title":"The Harbour"}'], states: ['saving', 'saved'] },
    { typed: '   ', calls: [], states: [] },
    { typed: 'c1', calls: [], states: [] },
  ])('heading title "$typed"', async ({ typed, calls, states }) => {
    const page = pageWith()
    page.ctx.headingTitle.value = typed
    await page.actions.saveHeadingTitle()
    expect(page.calls).toEqual(calls)
    expect(page.states).toEqual(states)
  })

  it('a failed heading save says "error" and keeps the stored title', async () => {
    const page = pageWith()
    page.api.saveSegmentMeta.mockRejectedValueOnce(new Error('offline'))
    page.ctx.headingTitle.value = 'Renamed'
    await page.actions.saveHeadingTitle()
    expect(page.story.value!.segments[0]!.title).toBe('c1')
    expect(page.states).toEqual(['saving', 'error'])
  })
})
