// @vitest-environment happy-dom
// The reader page's spelling: the notice about an extension on the page hands spelling to the browser when asked.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { reactive, ref } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { doc, p } from '@workspace/editor/testing'
import { readSpellcheckSource } from '@workspace/spelling/spellcheck-source'
import SharedStoryPage from './SharedStoryPage.vue'

vi.mock('@workspace/spelling/engine', async (importOriginal) => {
  const { loadRealEngine } = await import('@workspace/spelling/testing')
  return { ...(await importOriginal<typeof import('@workspace/spelling/engine')>()), loadSpellEngine: loadRealEngine }
})
vi.mock('@shell/session/user-state', () => ({ useUserState: () => ({ uid: 'reader' }) }))
vi.mock('./use-shared-story', () => ({
  useSharedStory: () => ({
    story: ref({ id: 's1', title: 'Harbour', owner_name: 'Ann', segments: [{ id: 'c1', title: 'One', word_count: 3 }] }),
    loading: ref(false), failed: ref(false), comments: ref([]), activeCommentId: ref(null), names: ref({}),
    compose: reactive({ open: false, quote: '', sending: false, error: null }),
    selectedSegmentId: ref('c1'), currentContent: ref(doc(p('a', 'Teh wrold turned.'))),
    loadingChapter: ref(false), chapterError: ref(null),
    load: async () => {}, selectChapter: async () => {}, openCompose: () => {}, sendFeedback: async () => {}, reply: async () => {},
  }),
}))

const vuetify = createVuetify({ components })
let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
  localStorage.clear()
})

describe('the reader page', { timeout: 30_000 }, () => {
  it('turns its own spelling off for the browser\'s when the extension notice\'s "Disable" is chosen', async () => {
    document.body.innerHTML = '<grammarly-extension></grammarly-extension>'
    wrapper = mount(SharedStoryPage, {
      props: { storyId: 's1' }, attachTo: document.body,
      global: { plugins: [vuetify], stubs: { RouterLink: true } },
    })
    const disable = await vi.waitFor(() => {
      const button = Array.from(document.querySelectorAll<HTMLButtonElement>('.v-overlay__content button'))
        .find((candidate) => candidate.textContent?.trim() === 'Disable Inkwold Spellchecker')
      expect(button).toBeDefined()
      return button!
    }, { timeout: 15_000 })
    disable.click()
    await vi.waitFor(() => expect(document.querySelector('.ProseMirror')!.getAttribute('spellcheck')).toBe('true'))
    expect(readSpellcheckSource()).toBe('platform')
  })
})
