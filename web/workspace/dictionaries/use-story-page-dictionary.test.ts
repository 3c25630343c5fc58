import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick, ref } from 'vue'
import type { NodeJSON } from '@library/model'
import { storyApi } from '@library/services/story-api'
import { ApiError, type FullStoryRecord } from '@shell/api'
import { useStoryPageDictionary } from './use-story-page-dictionary'

const story = { id: 's1', title: 'Ashes', encryption: null, segments: [{ id: 'c1' }, { id: 'c2' }] } as unknown as FullStoryRecord
const paragraph = (text: string): NodeJSON => ({ type: 'paragraph', attrs: { block_id: text }, content: [{ type: 'text', text }] })

function pageDictionary(uid: string, overrides: { flush?: () => Promise<void> } = {}) {
  const discoveryOpen = ref(false)
  const page = useStoryPageDictionary({
    storyId: 's1',
    uid: () => uid,
    story: () => story,
    locked: () => true,
    discoveryOpen,
    flush: overrides.flush ?? (async () => undefined),
    openBlock: async (content) => paragraph(String(content)),
  })
  return { page, discoveryOpen }
}

afterEach(() => { vi.restoreAllMocks() })

describe('the story page\'s dictionary wiring', () => {
  it('shows the unknown-word dialog only after the latest text is stored, also when that save failed', async () => {
    let finish!: (failed: boolean) => void
    const flush = vi.fn(() => new Promise<void>((resolve, reject) => { finish = (failed) => (failed ? reject(new Error('offline')) : resolve()) }))
    const { page, discoveryOpen } = pageDictionary('local', { flush })
    discoveryOpen.value = true
    await nextTick()
    expect(flush).toHaveBeenCalledTimes(1)
    expect(page.discoveryShown.value).toBe(false)
    finish(true)
    await vi.waitFor(() => expect(page.discoveryShown.value).toBe(true))

    page.setDiscoveryShown(false)
    expect(discoveryOpen.value).toBe(false)
  })

  it.each([
    ['add', 'an error', new Error('Dictionary is locked'), 'Dictionary is locked'],
    ['add', 'a refusal of the service', new ApiError('POST /api/ada/dictionaries/d1: 400 Bad Request', {
      status: 400, statusMessage: 'Bad Request', data: { statusMessage: 'data must be dictionary data or a sealed envelope' },
    }), 'data must be dictionary data or a sealed envelope'],
    ['add', 'something else', 'not an error', 'The word could not be saved'],
    ['dismiss', 'something else', 'not an error', 'The dismissal could not be saved'],
  ] as const)('reports a failed %s that threw %s', async (action, _thrown, failure, message) => {
    const { page } = pageDictionary('local')
    vi.spyOn(page.dictionary, action === 'add' ? 'addEntry' : 'dismissWords').mockRejectedValue(failure)
    if (action === 'add') await page.add({ word: 'Quorrin', pos: 'name', forms: [], generated: true }, null)
    else await page.dismiss('zzt')
    expect(page.error.value).toBe(message)
  })

  it('loads a guest chapter from its blocks and an account chapter from its pack, failing on what cannot be read', async () => {
    const chapterDoc = vi.spyOn(storyApi, 'fetchChapterDoc')
    chapterDoc.mockResolvedValueOnce({ manifestId: 'm', counter: 1, blocks: [{ content: 'One' }, { content: 'Two' }] } as never)
    chapterDoc.mockResolvedValueOnce({ manifestId: 'm', counter: 0, blocks: [] } as never)
    chapterDoc.mockRejectedValueOnce(new Error('gone'))
    const guest = pageDictionary('local').page
    expect(await guest.loadChapterForScan('c1')).toEqual({ type: 'doc', content: [paragraph('One'), paragraph('Two')] })
    expect(await guest.loadChapterForScan('c2')).toBeNull()
    await expect(guest.loadChapterForScan('c3')).rejects.toThrow('gone')

    const pack = {
      manifests: [{ id: 'm1', is_active: true, entries: [{ block_id: 'b1', rev_no: 1 }, { block_id: 'b2', rev_no: 1 }] }],
      revisions: [{ block_id: 'b1', rev_no: 1, content: 'Packed' }],
    }
    vi.spyOn(storyApi, 'fetchChapterPack').mockResolvedValueOnce({ pack, manifestId: 'm1', counter: 1 } as never)
    expect(await pageDictionary('ada').page.loadChapterForScan('c1')).toEqual({ type: 'doc', content: [paragraph('Packed')] })
  })
})
