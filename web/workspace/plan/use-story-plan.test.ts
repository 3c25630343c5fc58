import { describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import type { FullStoryRecord } from '@shell/api'
import { useStoryPlan } from './use-story-plan'

const SEALED = (text: string) => ({ format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'none', data: text })

function setUp({ encrypted = false, readOnly = false, fail = false } = {}) {
  const story = ref<FullStoryRecord | null>({
    id: 's1', owner_uid: 'local', title: 'Salt', status: 'drafting', segment_order: ['a'], created_at: 1, updated_at: 1,
    encryption: encrypted ? ({ mode: 'password' } as unknown as FullStoryRecord['encryption']) : null, share_token: null,
    book_meta: null, deleted: [],
    segments: [{ id: 'a', kind: 'chapter', title: 'One', word_count: 0, proofed_blocks: 0, touched_blocks: 0, total_blocks: 0, created_at: 1, updated_at: 1, synopsis: 'Old' }],
  })
  const states: string[] = []
  const saveStoryMeta = vi.fn(async () => { if (fail) throw new Error('offline') })
  const saveSegmentMeta = vi.fn(async () => { if (fail) throw new Error('offline') })
  const plan = useStoryPlan({
    story,
    readOnly: () => readOnly,
    openText: async (value) => String(value),
    openBlock: async (content) => content as never,
    sealText: async (text) => (encrypted ? SEALED(text) : text),
    firstBlock: async () => null,
    saveStoryMeta,
    saveSegmentMeta,
    setSaveState: (state) => states.push(state),
  })
  return { story, states, saveStoryMeta, saveSegmentMeta, plan }
}

describe('plan saves', () => {
  it.each([
    { encrypted: false, stored: 'Storm' },
    { encrypted: true, stored: SEALED('Storm') },
  ])('a synopsis is sealed ($encrypted) onto the segment and sent alone', async ({ encrypted, stored }) => {
    const { story, states, saveSegmentMeta, plan } = setUp({ encrypted })
    await plan.savePlanText('a', { synopsis: 'Storm' })
    expect(saveSegmentMeta.mock.calls).toEqual([['a', { synopsis: stored }]])
    expect(story.value!.segments.at(0)?.synopsis).toEqual(stored)
    expect(plan.planTexts.textFor('a')).toEqual({ synopsis: 'Storm', notes: '' })
    expect(states).toEqual(['saving', 'saved'])
  })

  it.each([
    { encrypted: false, meta: {}, stored: null },
    { encrypted: false, meta: { genre: 'Sea' }, stored: { genre: 'Sea' } },
    { encrypted: true, meta: {}, stored: SEALED('{}') },
  ])('book metadata $meta of an encrypted ($encrypted) story is stored as $stored', async ({ encrypted, meta, stored }) => {
    const { story, states, saveStoryMeta, plan } = setUp({ encrypted })
    await plan.saveBookMeta(meta)
    expect(saveStoryMeta.mock.calls).toEqual([[{ book_meta: stored }]])
    expect(story.value!.book_meta).toEqual(stored)
    expect(plan.bookMeta.value).toEqual(meta)
    expect(states).toEqual(['saving', 'saved'])
  })

  it('a failed save says so and keeps what the author typed', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const { story, states, plan } = setUp({ fail: true })
    await plan.savePlanText('a', { notes: 'Tides' })
    await plan.saveBookMeta({ genre: 'Sea' })
    expect(states).toEqual(['saving', 'error', 'saving', 'error'])
    expect(plan.planTexts.textFor('a').notes).toBe('Tides')
    expect(plan.bookMeta.value).toEqual({ genre: 'Sea' })
    expect(story.value!.book_meta).toBeNull()
  })

  it('a read-only story saves nothing', async () => {
    const { states, saveStoryMeta, saveSegmentMeta, plan } = setUp({ readOnly: true })
    await plan.savePlanText('a', { synopsis: 'New' })
    await plan.saveBookMeta({ genre: 'Sea' })
    expect(saveStoryMeta).not.toHaveBeenCalled()
    expect(saveSegmentMeta).not.toHaveBeenCalled()
    expect(states).toEqual([])
    expect(plan.bookMeta.value).toEqual({})
  })

  it('loads the book metadata from the story', async () => {
    const { story, plan } = setUp()
    story.value!.book_meta = { author: 'Ann' }
    await plan.loadBookMeta()
    expect(plan.bookMeta.value).toEqual({ author: 'Ann' })
  })
})
