// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import type { defineComponent} from 'vue';
import { nextTick } from 'vue'
import BookMetaCard from './BookMetaCard.vue'
import ChapterPlanView from './ChapterPlanView.vue'
import type { PlanChapterRow } from './plan-rows'

const vuetify = createVuetify({ components })
let mounted: VueWrapper[] = []
function mountWithKit(component: unknown, props: Record<string, unknown>) {
  const wrapper = mount(component as ReturnType<typeof defineComponent>, { props, attachTo: document.body, global: { plugins: [vuetify] } })
  mounted.push(wrapper)
  return wrapper as VueWrapper
}
afterEach(() => {
  for (const wrapper of mounted) wrapper.unmount()
  mounted = []
})

const row = (fields: Partial<PlanChapterRow> = {}): PlanChapterRow => ({
  id: 'a', displayTitle: 'Chapter 1: The Storm', color: null, meta: {}, wordCount: 1234, synopsis: '', notes: '', opening: null, ...fields,
})

describe('ChapterPlanView', () => {
  it.each([
    { opening: null, shown: 'Reading opening lines…' },
    { opening: '', shown: '(nothing written yet)' },
    { opening: 'It rained.…', shown: '“It rained.…”' },
  ])('an opening of $opening shows $shown', ({ opening, shown }) => {
    const wrapper = mountWithKit(ChapterPlanView, { chapters: [row({ opening })], readOnly: false })
    expect(wrapper.find('.chapter-plan__opening').text()).toBe(shown)
  })

  it('heads a card with its title, words, facts and colour', () => {
    const wrapper = mountWithKit(ChapterPlanView, { chapters: [row({ color: 'sky', meta: { POV: 'Ann' } })], readOnly: false })
    expect(wrapper.find('.chapter-plan__title').text()).toBe('Chapter 1: The Storm')
    expect(wrapper.find('.chapter-plan__words').text()).toBe(`${(1234).toLocaleString()} words`)
    expect(wrapper.find('.v-chip').text()).toBe('POV: Ann')
    expect((wrapper.find('.chapter-plan__card').element as HTMLElement).style.borderLeftColor).toMatch(/#64b5f6|rgb\(100, 181, 246\)/)
  })

  it('saves a synopsis or notes on leaving after a change, and not on a mere visit', async () => {
    const wrapper = mountWithKit(ChapterPlanView, { chapters: [row({ synopsis: 'Rain.' })], readOnly: false })
    const synopsis = wrapper.find('textarea[aria-label="Synopsis for Chapter 1: The Storm"]')
    const notes = wrapper.find('textarea[aria-label="Research notes for Chapter 1: The Storm"]')
    expect((synopsis.element as HTMLTextAreaElement).value).toBe('Rain.')
    await synopsis.trigger('blur')
    expect(wrapper.emitted('save')).toBeUndefined()
    await synopsis.setValue('Rain and wind.')
    await synopsis.trigger('blur')
    await notes.setValue('Tide tables')
    await notes.trigger('blur')
    await notes.trigger('blur')
    expect(wrapper.emitted('save')).toEqual([['a', { synopsis: 'Rain and wind.' }], ['a', { notes: 'Tide tables' }]])
    expect((synopsis.element as HTMLTextAreaElement).value).toBe('Rain and wind.')
  })

  it('writes and opens details by chapter; read-only keeps writing but no details and no typing', async () => {
    const editable = mountWithKit(ChapterPlanView, { chapters: [row()], readOnly: false })
    await editable.find('[aria-label="Write Chapter 1: The Storm"]').trigger('click')
    await editable.find('[aria-label="Edit Chapter 1: The Storm details"]').trigger('click')
    expect(editable.emitted('write')).toEqual([['a']])
    expect(editable.emitted('details')).toEqual([['a']])

    const readOnly = mountWithKit(ChapterPlanView, { chapters: [row()], readOnly: true })
    expect(readOnly.find('[aria-label="Edit Chapter 1: The Storm details"]').exists()).toBe(false)
    expect(readOnly.find('[aria-label="Write Chapter 1: The Storm"]').exists()).toBe(true)
    expect(readOnly.findAll('textarea').every((area) => area.attributes('readonly') !== undefined)).toBe(true)
  })
})

describe('BookMetaCard', () => {
  const card = (props: Record<string, unknown> = {}) =>
    mountWithKit(BookMetaCard, { meta: {}, contact: null, totalWords: 12345, targetWords: 0, readOnly: false, ...props })
  const field = (wrapper: VueWrapper, label: string) =>
    wrapper.findAll('.v-text-field').find((entry) => entry.find('label').text() === label)!.find('input')

  it.each([
    { total: 12345, target: 0, head: '12,345 words (≈12,000)' },
    { total: 12345, target: 10000, head: '12,345 words (≈12,000) — 100% of goal' },
    { total: 2500, target: 10000, head: '2,500 words (≈3,000) — 25% of goal' },
  ])('$total words with a goal of $target read "$head"', ({ total, target, head }) => {
    expect(card({ totalWords: total, targetWords: target }).find('.book-meta-card__words').text()).toBe(head)
  })

  it('shows the fields in order, the profile contact standing in for the first four', () => {
    const wrapper = card({ meta: { genre: 'Sea' }, contact: { author: 'A. Pen', phone: '555' } })
    expect(wrapper.findAll('.v-text-field').map((entry) => entry.find('label').text()))
      .toEqual(['Author / pen name', 'Address', 'Phone', 'Email', 'Genre', 'Copyright year', 'ISBN'])
    expect(field(wrapper, 'Author / pen name').attributes('placeholder')).toBe('A. Pen')
    expect(field(wrapper, 'Phone').attributes('placeholder')).toBe('555')
    expect(field(wrapper, 'Genre').attributes('placeholder')).toBeUndefined()
    expect((field(wrapper, 'Genre').element as HTMLInputElement).value).toBe('Sea')
  })

  it('saves the trimmed, non-empty fields on leaving a changed one, and follows new metadata', async () => {
    const wrapper = card({ meta: { genre: 'Sea', isbn: '978' } })
    await field(wrapper, 'Genre').trigger('blur')
    expect(wrapper.emitted('save')).toBeUndefined()
    await field(wrapper, 'Author / pen name').setValue('  Ann Reed ')
    await field(wrapper, 'ISBN').setValue('   ')
    await field(wrapper, 'ISBN').trigger('blur')
    expect(wrapper.emitted('save')).toEqual([[{ author: 'Ann Reed', genre: 'Sea' }]])

    await wrapper.setProps({ meta: { email: 'ann@example.org' } })
    await nextTick()
    expect((field(wrapper, 'Genre').element as HTMLInputElement).value).toBe('')
    expect((field(wrapper, 'Email').element as HTMLInputElement).value).toBe('ann@example.org')
  })
})
