// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { nextTick } from 'vue'
import StoryChapters from './StoryChapters.vue'
import { CHAPTER_RAIL_KEY } from './rail-open'
import { pageWith, segment } from './testing/chapter-page'

const vuetify = createVuetify({ components })
// Mounting the UI kit's dialogs is slow on a busy machine; the default five seconds is not enough there.
vi.setConfig({ testTimeout: 20_000 })
const mounted: VueWrapper[] = []

function mountChapters(page: ReturnType<typeof pageWith>, props: Record<string, unknown> = {}) {
  const wrapper = mount(StoryChapters, {
    props: { actions: page.actions, selectedId: page.loader.selectedSegmentId.value, ...props },
    attachTo: document.body,
    global: { plugins: [vuetify] },
  })
  mounted.push(wrapper)
  return wrapper
}

const byLabel = (label: string) => document.body.querySelector<HTMLButtonElement>(`[aria-label="${label}"]`)
/** A button of the open dialog; closed dialogs may linger in the page while they fade. */
const buttonText = (text: string) => Array.from(document.body.querySelectorAll<HTMLButtonElement>('.v-overlay--active .v-overlay__content button'))
  .find((button) => button.textContent?.trim() === text)
const settle = async () => {
  for (let i = 0; i < 4; i++) await nextTick()
}

beforeEach(() => localStorage.clear())
afterEach(() => {
  mounted.splice(0).forEach((wrapper) => wrapper.unmount())
  document.body.innerHTML = ''
})

describe('StoryChapters', () => {
  it('collapses and expands the rail, remembering the choice for the next page', async () => {
    const page = pageWith()
    const first = mountChapters(page)
    await settle()
    expect(first.find('.chapter-pane').exists()).toBe(true)
    await first.find('[aria-label="Collapse chapters"]').trigger('click')
    expect(first.find('.chapter-pane').exists()).toBe(false)
    expect(localStorage.getItem(CHAPTER_RAIL_KEY)).toBe('closed')

    const second = mountChapters(pageWith())
    await settle()
    expect(second.find('.chapter-pane').exists()).toBe(false)
    await second.find('[aria-label="Expand chapters"]').trigger('click')
    expect(second.find('.chapter-pane').exists()).toBe(true)
    expect(localStorage.getItem(CHAPTER_RAIL_KEY)).toBe('open')
  })

  it('shows neither rail nor toggle in focus mode', async () => {
    const wrapper = mountChapters(pageWith(), { focusMode: true })
    await settle()
    expect(wrapper.find('.chapter-pane').exists()).toBe(false)
    expect(wrapper.find('.rail-collapse').exists()).toBe(false)
  })

  it('asks before binning a chapter and bins it on "Delete"', async () => {
    const page = pageWith()
    mountChapters(page)
    await settle()
    byLabel('Delete c2')!.click()
    await settle()
    expect(document.body.textContent).toContain('Delete “c2”?')
    expect(document.body.textContent).toContain('The chapter moves to Recently deleted at the bottom of the chapter list')
    buttonText('Delete')!.click()
    await settle()
    expect(page.calls).toEqual(['delete c2'])
    expect(page.actions.toDelete.value).toBeNull()
    expect(document.body.textContent).toContain('Recently deleted (1)')
  })

  it('asks before deleting a bin entry for good', async () => {
    const page = pageWith({ deleted: [{ ...segment('old', 'chapter', ''), deleted_at: 5 }] })
    mountChapters(page)
    await settle()
    document.body.querySelector<HTMLButtonElement>('.bin-toggle')!.click()
    await settle()
    byLabel('Permanently delete Untitled chapter')!.click()
    await settle()
    expect(document.body.textContent).toContain('Permanently delete “Untitled chapter”?')
    buttonText('Delete forever')!.click()
    await settle()
    expect(page.calls).toEqual(['purge old'])
    expect(document.body.textContent).not.toContain('Recently deleted')
  })

  it('passes the rail’s commands to the page: add, front matter, move, numbering and details', async () => {
    const page = pageWith({ segments: [segment('c1', 'chapter', 'Chapter 3: Rain'), segment('c2', 'chapter', 'Rain')] })
    mountChapters(page)
    await settle()
    byLabel('Move chapter down')!.click()
    await settle()
    expect(page.ids()).toEqual(['c2', 'c1'])

    byLabel('Chapter numbering')!.click()
    await settle()
    const field = document.body.querySelector<HTMLInputElement>('.v-overlay__content input[type="text"]')!
    field.value = 'Chapter ##: {title}'
    field.dispatchEvent(new Event('input'))
    await settle()
    buttonText('Save')!.click()
    await settle()
    expect(page.story.value!.segments.map((s) => s.title)).toEqual(['Rain', 'Rain'])

    byLabel('Edit Chapter 2: Rain details')!.click()
    await settle()
    byLabel('Moss')!.click()
    await settle()
    buttonText('Save')!.click()
    await settle()
    expect(page.story.value!.segments[1]!.color).toBe('moss')

    byLabel('Add chapter')!.click()
    await settle()
    expect(page.ids()).toEqual(['c2', 'c1', 'new1'])
  })
})
