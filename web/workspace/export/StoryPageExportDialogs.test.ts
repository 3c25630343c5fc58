// @vitest-environment happy-dom
// The story page's export menu: a choice closes it, and the page says how the export ended.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { DESKTOP_DOWNLOAD_EVENT } from './download'
import StoryPageExportDialogs from './StoryPageExportDialogs.vue'

vi.setConfig({ testTimeout: 20_000 })

const vuetify = createVuetify({ components })
let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

function open(runFormatExport: () => Promise<void>) {
  const storyExport = { exporting: ref(false), showExportChoice: ref(false), exportWold: vi.fn(), runWoldExport: vi.fn(), runFormatExport }
  wrapper = mount(StoryPageExportDialogs, {
    props: { modelValue: true, storyExport: storyExport as never, locked: false },
    attachTo: document.body,
    global: { plugins: [vuetify] },
  })
}

const choose = (label: string) => Array.from(document.querySelectorAll<HTMLElement>('.v-overlay__content .v-list-item'))
  .find((item) => item.textContent?.includes(label))!.click()
const notice = () => document.querySelector('.export-notice')?.textContent?.trim() ?? ''

describe('the export menu', () => {
  it('closes on a choice and says when the export failed', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    open(() => Promise.reject(new Error('disk full')))
    await flushPromises()
    choose('Markdown (.md)')
    await flushPromises()
    expect(wrapper!.emitted('update:modelValue')).toEqual([[false]])
    await vi.waitFor(() => expect(notice()).toBe('Export failed — try again.'))
  })

  it.each([
    [{ path: '/home/ada/Downloads/Salt.md' }, 'Saved to /home/ada/Downloads/Salt.md'],
    [{ failed: true }, 'Export failed — try again.'],
  ])('says how a download the desktop host finished ended (%j)', async (detail, text) => {
    open(async () => {})
    await flushPromises()
    window.dispatchEvent(new CustomEvent(DESKTOP_DOWNLOAD_EVENT, { detail }))
    await vi.waitFor(() => expect(notice()).toBe(text))
  })
})
