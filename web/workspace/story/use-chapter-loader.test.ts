import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick, ref } from 'vue'
import type { ManuscriptDoc } from '@library/model'
import { useChapterLoader } from './use-chapter-loader'
import { waitForValue } from './wait-for-value'

const docOf = (text: string): ManuscriptDoc => ({ type: 'doc', content: [{ type: 'paragraph', attrs: { block_id: text } }] })

describe('waitForValue', () => {
  afterEach(() => { vi.useRealTimers() })

  it('resolves true at once for a value already set', async () => {
    expect(await waitForValue(ref('local'), 15_000)).toBe(true)
  })

  it('resolves true when the value arrives and false when the time runs out first', async () => {
    vi.useFakeTimers()
    const late = ref<string | null>(null)
    const arriving = waitForValue(late, 15_000)
    late.value = 'uid'
    await nextTick()
    expect(await arriving).toBe(true)

    const never = ref<string | null>(null)
    const waiting = waitForValue(() => never.value, 15_000)
    await vi.advanceTimersByTimeAsync(14_999)
    never.value = null
    await vi.advanceTimersByTimeAsync(1)
    expect(await waiting).toBe(false)
    expect(vi.getTimerCount()).toBe(0)
  })
})

describe('useChapterLoader', () => {
  it('shows only the latest load when an earlier one answers late, and flushes before a switch', async () => {
    const answers = new Map<string, (doc: ManuscriptDoc) => void>()
    const events: string[] = []
    const loader = useChapterLoader({
      canLoad: () => true,
      reset: () => events.push('reset'),
      flush: async () => { events.push('flush') },
      load: (id) => new Promise((resolve) => answers.set(id, resolve)),
    })
    const first = loader.selectChapter('a')
    await Promise.resolve()
    const second = loader.selectChapter('b')
    await new Promise((resolve) => setTimeout(resolve, 0))
    answers.get('b')!(docOf('b'))
    answers.get('a')!(docOf('a'))
    await Promise.all([first, second])
    expect(loader.selectedSegmentId.value).toBe('b')
    expect(loader.currentContent.value).toEqual(docOf('b'))
    expect(loader.loadingChapter.value).toBe(false)
    expect(events).toEqual(['flush', 'reset', 'flush', 'reset'])
  })

  it('shows the chapter error for a failed load and does nothing without a workspace', async () => {
    const failing = useChapterLoader({
      canLoad: () => true, reset: () => {}, flush: async () => {},
      load: async () => { throw new Error('gone') },
    })
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await failing.loadChapter('a')
    expect(failing.chapterError.value).toBe(true)
    expect(failing.currentContent.value).toBeNull()

    const load = vi.fn()
    const idle = useChapterLoader({ canLoad: () => false, reset: () => {}, flush: async () => {}, load })
    await idle.loadChapter('a')
    expect(load).not.toHaveBeenCalled()
    expect(idle.generation.value).toBe(0)
  })
})
