import { describe, expect, it, vi } from 'vitest'
import { nextTick, ref } from 'vue'
import type { StoryRecord } from '@shell/api'
import { useStorySettings } from './use-story-settings'

function storyRecord(fields: Partial<StoryRecord> = {}): StoryRecord {
  return {
    id: 's1', owner_uid: 'local', title: 'Salt', status: 'drafting', segment_order: [], target_wordcount: 0,
    created_at: 1, updated_at: 1, encryption: null, share_token: null, ...fields,
  }
}

function setUp(fields: Partial<StoryRecord> = {}, { fail = false } = {}) {
  const story = ref<StoryRecord | null>(storyRecord(fields))
  const states: string[] = []
  const calls: string[] = []
  const saveStoryMeta = vi.fn(async () => {
    calls.push('save')
    if (fail) throw new Error('network down')
  })
  const applyStoryPatch = vi.fn()
  const settings = useStorySettings({
    story,
    saveStoryMeta,
    applyStoryPatch,
    setSaveState: (state) => states.push(state),
    settleAsAfterSave: () => states.push('as-after-save'),
    flush: async () => { calls.push('flush') },
  })
  return { story, states, calls, saveStoryMeta, applyStoryPatch, settings }
}

describe('story settings handlers', () => {
  it.each([
    { name: 'title', run: (s: ReturnType<typeof setUp>['settings']) => { s.titleDraft.value = '  Salt Flats '; return s.saveTitle() }, patch: { title: 'Salt Flats' }, listed: true },
    { name: 'status', run: (s: ReturnType<typeof setUp>['settings']) => s.selectStatus('editing'), patch: { status: 'editing' }, listed: true },
    { name: 'page size', run: (s: ReturnType<typeof setUp>['settings']) => s.selectPageSize('a5'), patch: { page_size: 'a5' }, listed: false },
    {
      name: 'paragraph style',
      run: (s: ReturnType<typeof setUp>['settings']) => s.saveParagraphStyle({ indent: 'none', line_spacing: 'single', paragraph_spacing: 'full', align: 'left' }),
      patch: { paragraph_style: { indent: 'none', line_spacing: 'single', paragraph_spacing: 'full', align: 'left' } },
      listed: false,
    },
  ])('$name: saves only its field, sets it on the story, lists title and status', async ({ run, patch, listed }) => {
    const { story, states, saveStoryMeta, applyStoryPatch, settings } = setUp()
    await run(settings)
    expect(saveStoryMeta.mock.calls).toEqual([[patch]])
    expect(story.value).toMatchObject(patch)
    expect(states).toEqual(['saving', 'saved'])
    expect(applyStoryPatch.mock.calls).toEqual(listed ? [[patch]] : [])
  })

  it.each([
    { draft: 2500.7, stored: 2500 },
    { draft: null, stored: 0, from: 1000 },
    { draft: -3, stored: 0, from: 1000 },
  ])('a goal of $draft is stored as $stored and settles as after a chapter save', async ({ draft, stored, from = 0 }) => {
    const { story, states, saveStoryMeta, settings } = setUp({ target_wordcount: from })
    settings.targetDraft.value = draft
    await settings.saveTarget()
    expect(saveStoryMeta.mock.calls).toEqual([[{ target_wordcount: stored }]])
    expect(story.value!.target_wordcount).toBe(stored)
    expect(states).toEqual(['saving', 'as-after-save'])
  })

  it('sends nothing for an empty or unchanged title, the same goal, status or page size', async () => {
    const { saveStoryMeta, settings } = setUp({ target_wordcount: 800, page_size: 'a4' })
    settings.titleDraft.value = '   '
    await settings.saveTitle()
    settings.titleDraft.value = ' Salt '
    await settings.saveTitle()
    settings.targetDraft.value = 800.4
    await settings.saveTarget()
    await settings.selectStatus('drafting')
    await settings.selectPageSize('a4')
    await settings.selectStatus('reviewing')
    expect(saveStoryMeta).not.toHaveBeenCalled()
  })

  it('a missing page size counts as letter', async () => {
    const { saveStoryMeta, settings } = setUp()
    await settings.selectPageSize('letter')
    expect(saveStoryMeta).not.toHaveBeenCalled()
  })

  it('a finished story keeps its title, style and goal but changes status and page size', async () => {
    const { saveStoryMeta, settings } = setUp({ status: 'finished' })
    settings.titleDraft.value = 'Other'
    await settings.saveTitle()
    await settings.saveParagraphStyle({ indent: 'none', line_spacing: 'single', paragraph_spacing: 'full', align: 'left' })
    settings.targetDraft.value = 10
    await settings.saveTarget()
    await settings.selectPageSize('digest')
    await settings.selectStatus('drafting')
    expect(saveStoryMeta.mock.calls).toEqual([[{ page_size: 'digest' }], [{ status: 'drafting' }]])
  })

  it.each([
    { from: 'editing', asks: true },
    { from: 'proofreading', asks: true },
    { from: 'finished', asks: false },
    { from: 'shelved', asks: false },
  ])('returning to drafting from $from asks first: $asks', async ({ from, asks }) => {
    const { story, saveStoryMeta, settings } = setUp({ status: from })
    await settings.selectStatus('drafting')
    expect(settings.draftingConfirmOpen.value).toBe(asks)
    expect(saveStoryMeta).toHaveBeenCalledTimes(asks ? 0 : 1)
    if (!asks) return
    await settings.confirmDrafting()
    expect(settings.draftingConfirmOpen.value).toBe(false)
    expect(story.value!.status).toBe('drafting')
  })

  it('stores the latest text before the story becomes finished', async () => {
    const { calls, settings } = setUp()
    await settings.selectStatus('finished')
    expect(calls).toEqual(['flush', 'save'])
    await settings.selectStatus('drafting')
    expect(calls).toEqual(['flush', 'save', 'save'])
  })

  it('a failed save shows the error and leaves the story and the typed title as they were', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const { story, states, applyStoryPatch, settings } = setUp({ target_wordcount: 0 }, { fail: true })
    settings.titleDraft.value = 'Salt Flats'
    await settings.saveTitle()
    await settings.selectStatus('finished')
    settings.targetDraft.value = 500
    await settings.saveTarget()
    expect(story.value).toMatchObject({ title: 'Salt', status: 'drafting', target_wordcount: 0 })
    expect(settings.titleDraft.value).toBe('Salt Flats')
    expect(states).toEqual(['saving', 'error', 'saving', 'error', 'saving', 'error'])
    expect(applyStoryPatch).not.toHaveBeenCalled()
  })

  it('the title and goal fields follow the story', async () => {
    const { story, settings } = setUp({ target_wordcount: 0 })
    expect(settings.targetDraft.value).toBeNull()
    story.value = storyRecord({ title: 'Brine', target_wordcount: 1200 })
    await nextTick()
    expect(settings.titleDraft.value).toBe('Brine')
    expect(settings.targetDraft.value).toBe(1200)
  })
})
