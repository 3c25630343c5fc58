// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { VTooltip } from 'vuetify/components'
import { nextTick } from 'vue'
import ProofChapterChip from './ProofChapterChip.vue'
import ProofProgressMenu from './ProofProgressMenu.vue'
import ProofreadingBar from './ProofreadingBar.vue'
import ProofreadingLegend from './ProofreadingLegend.vue'
import { hasSeenProofLegend, markProofLegendSeen, shortcutModifierLabel } from './proof-hints'
import type { StoryProofSummary } from './pass-states'

const vuetify = createVuetify({ components })

// The first mount compiles the UI kit's components; on a busy machine that alone can outlast the default.
vi.setConfig({ testTimeout: 20_000 })
const withKit = { attachTo: document.body, global: { plugins: [vuetify] } }

afterEach(() => {
  vi.unstubAllGlobals()
  document.body.innerHTML = ''
})

const stubPlatform = (platform: string) => vi.stubGlobal('navigator', { ...navigator, platform })

describe('proofreading hints', () => {
  it.each([
    ['MacIntel', '⌘'], ['iPhone', '⌘'], ['iPad', '⌘'], ['Linux x86_64', 'Ctrl'], ['Win32', 'Ctrl'],
  ])('on %s the modifier is %s', (platform, label) => {
    stubPlatform(platform)
    expect(shortcutModifierLabel()).toBe(label)
  })

  it('reads the legend flag safely from storages that fail or hold something else', () => {
    const throwing = { getItem: () => { throw new Error('denied') }, setItem: () => { throw new Error('full') } }
    expect(hasSeenProofLegend(throwing)).toBe(false)
    expect(() => markProofLegendSeen(throwing)).not.toThrow()
    expect(hasSeenProofLegend(null)).toBe(false)
    const items = new Map([['iw-proof-legend-seen', 'yes']])
    const storage = { getItem: (key: string) => items.get(key) ?? null, setItem: (key: string, value: string) => { items.set(key, value) } }
    expect(hasSeenProofLegend(storage)).toBe(false)
    markProofLegendSeen(storage)
    expect(hasSeenProofLegend(storage)).toBe(true)
  })
})

const barProps = {
  done: 1, total: 3, prevId: 'a', nextId: null, prevUnapprovedId: null, nextUnapprovedId: 'c', passed: false, hasCaret: true,
}

describe('ProofreadingBar', () => {
  const button = (wrapper: ReturnType<typeof mount>, label: string) => wrapper.find(`button[aria-label="${label}"]`)

  it('enables what has a target and emits the targets and commands', async () => {
    const wrapper = mount(ProofreadingBar, { ...withKit, props: barProps })
    expect(wrapper.find('aside.proof-bar').attributes('aria-label')).toBe('Proofreading')
    const disabled = ['Mark proofread', 'Previous paragraph', 'Next paragraph', 'Previous unapproved', 'Next unapproved',
      'Mark all proofread', 'Reset proofreading'].filter((label) => button(wrapper, label).attributes('disabled') !== undefined)
    expect(disabled).toEqual(['Next paragraph', 'Previous unapproved'])

    for (const label of ['Mark proofread', 'Previous paragraph', 'Next unapproved', 'Mark all proofread', 'Reset proofreading']) {
      await button(wrapper, label).trigger('click')
    }
    expect(wrapper.emitted('navigate')).toEqual([['a'], ['c']])
    expect([wrapper.emitted('mark'), wrapper.emitted('markAll'), wrapper.emitted('resetAll')].map((list) => list?.length)).toEqual([1, 1, 1])
    expect(wrapper.find('.proof-bar__count').attributes('title')).toBe('1 of 3 paragraphs proofread')
    expect(wrapper.find('.proof-bar__count').text().replace(/\s/g, '')).toBe('1/3')
    wrapper.unmount()
  })

  it.each([
    ['nothing approved: no reset', { done: 0, total: 3, hasCaret: false }, ['Mark proofread', 'Reset proofreading']],
    ['all approved: no mark all', { done: 3, total: 3 }, ['Mark all proofread']],
  ])('%s', (_name, props, expected) => {
    const wrapper = mount(ProofreadingBar, { ...withKit, props: { ...barProps, prevId: 'a', nextId: 'b', prevUnapprovedId: 'a', ...props } })
    const disabled = wrapper.findAll('button').filter((b) => b.attributes('disabled') !== undefined).map((b) => b.attributes('aria-label'))
    expect(disabled).toEqual(expected)
    wrapper.unmount()
  })

  it('names the approved state and the platform\'s keys', () => {
    stubPlatform('MacIntel')
    const wrapper = mount(ProofreadingBar, { ...withKit, props: { ...barProps, passed: true } })
    const mark = button(wrapper, 'Undo proofread')
    expect(mark.attributes('aria-pressed')).toBe('true')
    const tooltips = wrapper.findAllComponents(VTooltip).map((tooltip) => tooltip.props('text'))
    expect(tooltips).toEqual([
      'Undo proofread (⌘⇧P)', 'Previous paragraph', 'Next paragraph', 'Previous unapproved (⌘⇧[)', 'Next unapproved (⌘⇧])',
      'Mark all proofread in this chapter', 'Reset proofreading for this chapter',
    ])
    wrapper.unmount()
  })
})

describe('ProofProgressMenu', () => {
  const summary = (revisited: number): StoryProofSummary =>
    ({ chaptersComplete: 1, chaptersTotal: 4, chaptersRevisited: revisited, proofed: 5, touched: 2, total: 20 })
  const card = () => document.body.querySelector('.proof-progress-card')
  const cardButton = (text: string) => Array.from(card()!.querySelectorAll('button')).find((b) => b.textContent?.includes(text))!

  async function open(props: Record<string, unknown>) {
    const wrapper = mount(ProofProgressMenu, { ...withKit, props: { done: 2, total: 5, readOnly: false, story: null, ...props } })
    await wrapper.find('.proof-progress-btn').trigger('click')
    await nextTick()
    await nextTick()
    return wrapper
  }

  it.each([
    ['no story summary', null, null],
    ['one revisited chapter', summary(1), '1 chapter has changed since you proofread them'],
    ['two revisited chapters', summary(2), '2 chapters have changed since you proofread them'],
    ['none revisited', summary(0), ''],
  ])('%s', async (_name, story, revisited) => {
    const wrapper = await open({ story })
    expect(wrapper.find('.proof-progress-btn').text()).toBe('2 / 5 proofread')
    expect(card()!.textContent).toContain('2 of 5 paragraphs proofread')
    expect(card()!.textContent?.includes('Whole story')).toBe(story !== null)
    if (story) expect(card()!.textContent).toContain('1 of 4 chapters proofread')
    if (revisited !== null) expect(card()!.querySelector('.proof-progress-card__revisited')!.textContent).toBe(revisited)
    wrapper.unmount()
  })

  it.each([
    [{ readOnly: true }, true], [{ done: 5 }, true], [{}, false],
  ])('mark all disabled with %o: %s, and help always emits', async (props, disabled) => {
    const wrapper = await open(props)
    expect(cardButton('Mark all proofread').disabled).toBe(disabled)
    cardButton('Mark all proofread').click()
    cardButton('What do the marks mean?').click()
    expect([wrapper.emitted('markAll')?.length ?? 0, wrapper.emitted('help')?.length]).toEqual([disabled ? 0 : 1, 1])
    wrapper.unmount()
  })
})

describe('ProofreadingLegend', () => {
  it('explains the marks with the platform\'s keys and closes with "Got it"', async () => {
    stubPlatform('Linux x86_64')
    const wrapper = mount(ProofreadingLegend, { ...withKit, props: { modelValue: true } })
    await nextTick()
    const text = document.body.querySelector('.v-overlay__content')!.textContent!
    for (const expected of ['Not proofread', 'Changed since approved', 'Approved', 'Where you are', 'marked "passed"',
      'as "approved" moves you']) expect(text).toContain(expected)
    expect(Array.from(document.body.querySelectorAll('kbd')).map((kbd) => kbd.textContent)).toEqual(['Ctrl⇧P', 'Ctrl⇧]', 'Ctrl⇧['])
    Array.from(document.body.querySelectorAll('button')).find((b) => b.textContent?.trim() === 'Got it')!.click()
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
    wrapper.unmount()
  })
})

describe('ProofChapterChip', () => {
  it.each([
    [{ proofed_blocks: 0, touched_blocks: 0, total_blocks: 0 }, 'not-started', 'Not proofread — 0 of 0'],
    [{ proofed_blocks: 1, touched_blocks: 0, total_blocks: 3 }, 'in-progress', 'Proofreading — 1 of 3'],
    [{ proofed_blocks: 1, touched_blocks: 2, total_blocks: 3 }, 'revisited', 'Changed since proofread — 1 of 3'],
    [{ proofed_blocks: 3, touched_blocks: 0, total_blocks: 3 }, 'complete', 'Proofread — 3 of 3'],
  ])('%o is %s', (segment, state, title) => {
    const wrapper = mount(ProofChapterChip, { props: { segment } })
    expect(wrapper.classes()).toEqual(['proof-chip', `proof-chip-${state}`])
    expect(wrapper.attributes('title')).toBe(title)
    wrapper.unmount()
  })
})
