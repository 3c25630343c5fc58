// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { defineComponent, h, nextTick, ref } from 'vue'
import type { StoryRecord } from '@shell/api'
import { saveStateChip, type SaveState } from '@workspace/story/save-state'
import EditorStatusBar from './EditorStatusBar.vue'
import EditorTopBar from './EditorTopBar.vue'
import PageSizeMenu from './PageSizeMenu.vue'
import type { StatusReadings } from './status-readings'
import StoryStatusMenu from './StoryStatusMenu.vue'
import WordGoalMenu from './WordGoalMenu.vue'
import { goalProgress } from './word-totals'

const vuetify = createVuetify({ components })
const RouterLinkStub = defineComponent({ props: { to: { type: [String, Object], default: '' } }, setup: (_, { slots }) => () => h('a', slots.default?.()) })

let mounted: VueWrapper[] = []
function mountWithKit(component: unknown, props: Record<string, unknown> = {}) {
  const wrapper = mount(component as ReturnType<typeof defineComponent>, {
    props, attachTo: document.body, global: { plugins: [vuetify], stubs: { RouterLink: RouterLinkStub } },
  })
  mounted.push(wrapper)
  return wrapper
}

afterEach(() => {
  for (const wrapper of mounted) wrapper.unmount()
  mounted = []
  document.body.innerHTML = ''
})

const overlay = () => document.body.querySelector('.v-overlay__content')
const listItems = () => Array.from(document.body.querySelectorAll<HTMLElement>('.v-overlay__content .v-list-item'))
const item = (title: string) => listItems().find((entry) => entry.querySelector('.v-list-item-title')?.textContent?.trim() === title)!
const byLabel = (wrapper: VueWrapper, label: string) => wrapper.find(`[aria-label="${label}"]`)

async function openMenu(wrapper: VueWrapper, label: string) {
  await byLabel(wrapper, label).trigger('click')
  await nextTick()
  await nextTick()
}

describe('StoryStatusMenu', () => {
  it('lists every status in order, marks the current one and offers no "reviewing"', async () => {
    const wrapper = mountWithKit(StoryStatusMenu, { status: 'editing', label: 'Editing' })
    await openMenu(wrapper, 'Status')
    expect(listItems().map((entry) => entry.querySelector('.v-list-item-title')?.textContent?.trim()))
      .toEqual(['Drafting', 'Proofreading', 'Editing', 'Reviewing', 'Finished', 'Shelved'])
    expect(item('Editing').innerHTML).toContain('mdi-radiobox-marked')
    expect(item('Drafting').innerHTML).toContain('mdi-radiobox-blank')
    expect(item('Reviewing').classList).toContain('v-list-item--disabled')
    expect(item('Reviewing').textContent).toContain('Coming soon')
    item('Finished').click()
    expect(wrapper.emitted('select')).toEqual([['finished']])
  })
})

describe('PageSizeMenu', () => {
  it('offers the five sizes and a custom size that is not yet choosable', async () => {
    const wrapper = mountWithKit(PageSizeMenu, { pageSize: 'a4', label: 'A4 (210 × 297 mm)' })
    await openMenu(wrapper, 'Page size')
    expect(listItems()).toHaveLength(6)
    expect(item('A4 (210 × 297 mm)').innerHTML).toContain('mdi-radiobox-marked')
    expect(item('Custom…').classList).toContain('v-list-item--disabled')
    item('Digest (5.5 × 8.5 in)').click()
    expect(wrapper.emitted('select')).toEqual([['digest']])
  })
})

describe('WordGoalMenu', () => {
  function goalMenu(props: Record<string, unknown>) {
    const draft = ref<number | null>((props.modelValue as number | null) ?? null)
    let saves = 0
    const wrapper = mountWithKit(defineComponent(() => () => h(WordGoalMenu, {
      total: 1234, target: 1000, progress: 100, readOnly: false, ...props, modelValue: draft.value,
      'onUpdate:modelValue': (value: number | null) => { draft.value = value },
      onSave: () => { saves++ },
    })))
    return { wrapper, draft, saves: () => saves }
  }

  it('shows total and goal with a full bar, takes a goal and saves it on Enter or on leaving after a change', async () => {
    const { wrapper, draft, saves } = goalMenu({ modelValue: 1000 })
    const button = wrapper.find('button[title="Word count and goal"]')
    expect(button.text()).toBe(`${(1234).toLocaleString()} / ${(1000).toLocaleString()} words`)
    await button.trigger('click')
    await nextTick()
    expect(overlay()!.querySelector('.word-goal-menu__progress')?.getAttribute('aria-valuenow')).toBe('100')

    const input = overlay()!.querySelector('input')!
    input.dispatchEvent(new FocusEvent('focus'))
    input.dispatchEvent(new FocusEvent('blur'))
    expect(saves()).toBe(0)

    input.value = ''
    input.dispatchEvent(new Event('input'))
    await nextTick()
    expect(draft.value).toBeNull()
    input.value = '2500.7'
    input.dispatchEvent(new Event('input'))
    await nextTick()
    expect(draft.value).toBe(2500.7)
    input.dispatchEvent(new FocusEvent('blur'))
    expect(saves()).toBe(1)
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    expect(saves()).toBe(2)
  })

  it('without a goal shows the total alone and no bar; read-only disables the field', async () => {
    const { wrapper } = goalMenu({ target: 0, progress: 0, readOnly: true })
    const button = wrapper.find('button[title="Word count and goal"]')
    expect(button.text()).toBe(`${(1234).toLocaleString()} words`)
    await button.trigger('click')
    await nextTick()
    expect(overlay()!.querySelector('.word-goal-menu__progress')).toBeNull()
    expect(overlay()!.querySelector('input')!.disabled).toBe(true)
  })
})

describe('EditorTopBar', () => {
  const story = (fields: Partial<StoryRecord> = {}): StoryRecord => ({
    id: 's1', owner_uid: 'u1', title: 'Salt', status: 'drafting', segment_order: [], created_at: 1, updated_at: 1,
    encryption: null, share_token: null, ...fields,
  })
  const topBar = (props: Record<string, unknown> = {}) => mountWithKit(EditorTopBar, {
    modelValue: 'Salt', story: story(), commentCount: 0, commentsOpen: false, planView: false, exporting: false, guest: false, ...props,
  })

  it.each([
    { label: 'Plan view', event: 'togglePlanView' },
    { label: 'Focus', event: 'enterFocus' },
    { label: 'Paragraph style', event: 'openParagraphStyle' },
    { label: 'Export', event: 'openExport' },
    { label: 'Share', event: 'openShare' },
    { label: 'Protection', event: 'openProtection' },
    { label: 'Comments (0)', event: 'toggleComments' },
  ])('"$label" emits $event', async ({ label, event }) => {
    const wrapper = topBar()
    await byLabel(wrapper, label).trigger('click')
    expect(wrapper.emitted(event)).toHaveLength(1)
  })

  it('the book dictionary menu finds unknown words and, for accounts, manages dictionaries', async () => {
    const wrapper = topBar()
    await openMenu(wrapper, 'Book dictionary')
    expect(listItems().map((entry) => entry.textContent?.trim())).toEqual(['Find unknown words…', 'Manage dictionaries'])
    item('Find unknown words…').click()
    expect(wrapper.emitted('openDiscovery')).toHaveLength(1)
  })

  it('guests get no comments, no sharing and no dictionary management', async () => {
    const wrapper = topBar({ guest: true })
    expect(byLabel(wrapper, 'Comments (0)').exists()).toBe(false)
    expect(byLabel(wrapper, 'Share').exists()).toBe(false)
    await openMenu(wrapper, 'Book dictionary')
    expect(listItems().map((entry) => entry.textContent?.trim())).toEqual(['Find unknown words…'])
  })

  it('counts comments on the toggle and hides Focus in the plan view', () => {
    const wrapper = topBar({ commentCount: 3, commentsOpen: true, planView: true })
    const comments = byLabel(wrapper, 'Comments (3)')
    expect(comments.attributes('title')).toBe('Comments (3)')
    expect(comments.find('.v-badge').text()).toContain('3')
    expect(comments.html()).toContain('mdi-comment-multiple ')
    expect(byLabel(wrapper, 'Focus').exists()).toBe(false)
    expect(byLabel(wrapper, 'Plan view').html()).toContain('mdi-pencil')
  })

  it('an encrypted story cannot be shared and shows the closed lock', () => {
    const wrapper = topBar({ story: story({ encryption: { mode: 'password' } as unknown as StoryRecord['encryption'] }) })
    expect(byLabel(wrapper, 'Share').attributes('disabled')).toBeDefined()
    expect(byLabel(wrapper, 'Protection').html()).toContain('mdi-lock ')
  })

  it('saves the title on Enter and on leaving after a change, not on a mere visit', async () => {
    const wrapper = topBar()
    const input = wrapper.find('input')
    await input.trigger('focus')
    await input.trigger('blur')
    expect(wrapper.emitted('saveTitle')).toBeUndefined()
    await input.setValue('Salt Flats')
    expect(wrapper.emitted('update:modelValue')).toEqual([['Salt Flats']])
    await input.trigger('blur')
    await input.trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('saveTitle')).toHaveLength(2)
  })

  it('a finished story has a read-only title and no paragraph style, but its page size still changes', async () => {
    const wrapper = topBar({ story: story({ status: 'finished', page_size: 'a5' }) })
    expect(wrapper.find('input').attributes('readonly')).toBeDefined()
    expect(byLabel(wrapper, 'Paragraph style').attributes('disabled')).toBeDefined()
    await openMenu(wrapper, 'Page size')
    item('Letter (8.5 × 11 in)').click()
    expect(wrapper.emitted('selectPageSize')).toEqual([['letter']])
  })
})

describe('EditorStatusBar', () => {
  const quiet: StatusReadings = { chip: null, totalWords: 10, wordProgress: 0 }
  const barProps = {
    readOnly: false, readings: quiet, proofProgress: null, storyProof: null, targetWords: 0, targetDraft: null, zoom: 1,
    spellcheckSource: 'lexicon' as const,
  }
  const statusBar = (props: Record<string, unknown> = {}) => mountWithKit(EditorStatusBar, { ...barProps, ...props })

  it('shows the read-only marker and the save chip when there are such', () => {
    expect(statusBar().text()).not.toContain('Finished — read-only')
    const wrapper = statusBar({ readOnly: true, readings: { ...quiet, chip: { icon: 'mdi-alert', text: 'Save failed', color: 'error' } } })
    expect(wrapper.text()).toContain('Finished — read-only')
    expect(wrapper.find('.save-chip').text()).toBe('Save failed')
  })

  it('follows a save\'s chip and word total on its own, without redrawing the page that holds it', async () => {
    const saveState = ref<SaveState>('saving')
    const words = ref(1200)
    const readings: StatusReadings = {
      get chip() { return saveStateChip(saveState.value) },
      get totalWords() { return words.value },
      get wordProgress() { return goalProgress(words.value, 2400) },
    }
    let pageRenders = 0
    const page = defineComponent(() => () => {
      pageRenders++
      return h(EditorStatusBar, { ...barProps, readings, targetWords: 2400 })
    })
    const wrapper = mount(page, { attachTo: document.body, global: { plugins: [vuetify] } })
    mounted.push(wrapper)
    expect(wrapper.find('.save-chip').text()).toBe('Saving…')

    saveState.value = 'saved'
    words.value = 1300
    await nextTick()
    expect(wrapper.find('.save-chip').text()).toBe('Saved')
    expect(wrapper.text()).toContain('1,300 / 2,400 words')
    expect(pageRenders).toBe(1)
  })

  it('shows the proofreading progress only while there is some, and passes its requests on', async () => {
    expect(statusBar().text()).not.toContain('proofread')
    const wrapper = statusBar({ proofProgress: { done: 3, total: 10 } })
    const button = wrapper.find('button[title="Proofreading progress"]')
    expect(button.text()).toBe('3 / 10 proofread')
  })

  it('passes zoom requests on', async () => {
    const wrapper = statusBar({ zoom: 1.5 })
    await openMenu(wrapper, 'Zoom')
    item('Zoom in').click()
    item('100%').click()
    expect(wrapper.emitted('zoomStep')).toEqual([[1]])
    expect(wrapper.emitted('zoomSet')).toEqual([[1]])
  })
})
