// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { defineComponent, h, nextTick, reactive } from 'vue'
import type { SegmentRecord } from '@shell/api'
import ChapterDetailsDialog from './ChapterDetailsDialog.vue'
import ChapterHeading from './ChapterHeading.vue'
import ChapterNumberingDialog from './ChapterNumberingDialog.vue'
import ChapterRail from './ChapterRail.vue'
import { readRailOpen, writeRailOpen } from './rail-open'

const vuetify = createVuetify({ components })
// Mounting the UI kit's dialogs is slow on a busy machine; the default five seconds is not enough there.
vi.setConfig({ testTimeout: 20_000 })
const mounted: VueWrapper[] = []

function mountKit<T>(component: T, props: Record<string, unknown>) {
  const wrapper: VueWrapper = mount(component as never, { props: props as never, attachTo: document.body, global: { plugins: [vuetify] } })
  mounted.push(wrapper)
  return wrapper
}

afterEach(() => {
  mounted.splice(0).forEach((wrapper) => wrapper.unmount())
  document.body.innerHTML = ''
})

const segment = (id: string, title: string, extra: Partial<SegmentRecord> = {}): SegmentRecord => ({
  id, kind: 'chapter', title, word_count: 1200, proofed_blocks: 0, touched_blocks: 0, total_blocks: 3, created_at: 1, updated_at: 1, ...extra,
})

const byLabel = (label: string) => document.body.querySelector<HTMLButtonElement>(`[aria-label="${label}"]`)
const buttonText = (text: string) => Array.from(document.body.querySelectorAll<HTMLButtonElement>('button'))
  .find((button) => button.textContent?.trim() === text)
const rowTitles = (root: Element) => Array.from(root.querySelectorAll('.v-list-item-title')).map((el) => el.textContent?.trim())

describe('ChapterRail', () => {
  const five = ['One', 'Two', 'Three', 'Four', 'Five'].map((title, index) => segment(`c${index + 1}`, title))

  it('numbers chapter rows with the pattern and shows each chapter’s summary and colour', () => {
    const wrapper = mountKit(ChapterRail, {
      frontMatter: [segment('f1', '', { kind: 'front-matter' })],
      chapters: [segment('c1', 'Rain', { meta: { PoV: 'Ann' }, color: 'moss' }), segment('c2', '')],
      selectedId: 'c1',
      numberingFormat: 'Chapter ##',
    })
    expect(rowTitles(wrapper.element)).toEqual(['Untitled page', 'Chapter 1', 'Chapter 2'])
    const first = wrapper.findAll('.chapter-row')[0]!
    expect(first.text()).toContain('1,200 words · PoV: Ann')
    expect(first.classes()).toContain('v-list-item--active')
    expect((first.element as HTMLElement).style.borderInlineStartColor).toBe('#81b29a')
    expect(byLabel('Chapter numbering')).not.toBeNull()
  })

  it.each([
    { label: 'Move chapter up', index: 0, disabled: true },
    { label: 'Move chapter down', index: 0, disabled: false },
    { label: 'Move chapter down', index: 1, disabled: true },
    { label: 'Move page up', index: 0, disabled: true },
    { label: 'Move page down', index: 0, disabled: false },
  ])('$label on row $index disabled: $disabled', ({ label, index, disabled }) => {
    mountKit(ChapterRail, {
      frontMatter: [segment('f1', 'Title Page', { kind: 'front-matter' }), segment('f2', 'Copyright', { kind: 'front-matter' })],
      chapters: [segment('c1', 'One'), segment('c2', 'Two')],
      selectedId: null,
    })
    expect(document.body.querySelectorAll<HTMLButtonElement>(`[aria-label="${label}"]`)[index]!.disabled).toBe(disabled)
  })

  it('keeps the only chapter from being deleted, while front matter can always go', async () => {
    const wrapper = mountKit(ChapterRail, {
      frontMatter: [segment('f1', 'Title Page', { kind: 'front-matter' })], chapters: [segment('c1', 'Only')], selectedId: null,
    })
    expect(byLabel('Delete Only')!.disabled).toBe(true)
    byLabel('Delete Title Page')!.click()
    expect(wrapper.emitted('remove')).toEqual([[expect.objectContaining({ id: 'f1' })]])
  })

  it('emits reorder for a chapter dropped on another row, and nothing for a drop on itself', async () => {
    const wrapper = mountKit(ChapterRail, { frontMatter: [], chapters: five, selectedId: null })
    const rows = wrapper.findAll('.chapter-row')
    await rows[0]!.trigger('dragstart')
    await rows[2]!.trigger('dragover')
    expect(rows[2]!.classes()).toContain('drop-target')
    await rows[2]!.trigger('drop')
    await rows[3]!.trigger('dragstart')
    await rows[3]!.trigger('dragover')
    expect(rows[3]!.classes()).not.toContain('drop-target')
    await rows[3]!.trigger('drop')
    // A drop without a drag from this rail (a file, another window's text) is not taken.
    await rows[1]!.trigger('drop')
    expect(wrapper.emitted('reorder')).toEqual([[0, 2]])
  })

  it('shows the bin collapsed with its count, and restores or purges from it', async () => {
    const wrapper = mountKit(ChapterRail, {
      frontMatter: [], chapters: [segment('c1', 'One')], selectedId: null,
      deleted: [segment('d1', '', { deleted_at: 5 }), segment('d2', 'Gone', { deleted_at: 4 })],
    })
    const toggle = wrapper.find('.bin-toggle')
    expect(toggle.text()).toBe('Recently deleted (2)')
    expect(byLabel('Restore Gone')).toBeNull()
    await toggle.trigger('click')
    expect(rowTitles(wrapper.find('.bin-list').element)).toEqual(['Untitled chapter', 'Gone'])
    byLabel('Restore Gone')!.click()
    byLabel('Permanently delete Untitled chapter')!.click()
    expect(wrapper.emitted('restore')).toEqual([['d2']])
    expect(wrapper.emitted('purge')).toEqual([[expect.objectContaining({ id: 'd1' })]])
  })

  it('read-only: no commands but selecting, no drag, and an empty front-matter group is hidden', async () => {
    const wrapper = mountKit(ChapterRail, {
      frontMatter: [], chapters: [segment('c1', 'One'), segment('c2', 'Two')], selectedId: 'c1', readOnly: true,
      deleted: [segment('d1', 'Gone', { deleted_at: 5 })],
    })
    expect(wrapper.text()).not.toContain('Front matter')
    expect(byLabel('Add chapter')!.disabled).toBe(true)
    expect(byLabel('Split chapter at cursor')!.disabled).toBe(true)
    expect(byLabel('Chapter numbering')!.disabled).toBe(true)
    expect(byLabel('Delete Two')).toBeNull()
    expect(wrapper.find('.chapter-row').attributes('draggable')).toBe('false')
    await wrapper.find('.bin-toggle').trigger('click')
    expect(byLabel('Restore Gone')).toBeNull()
    await wrapper.findAll('.chapter-row')[1]!.trigger('click')
    expect(wrapper.emitted('select')).toEqual([['c2']])
  })

  it('redraws only the row of a chapter whose word count a save changed', async () => {
    const story = reactive({ chapters: five.map((chapter) => ({ ...chapter })) })
    const updates = new Map<string, number>()
    const countUpdates = {
      updated(this: { $options: { name?: string, __name?: string } }) {
        const name = this.$options.name ?? this.$options.__name ?? ''
        updates.set(name, (updates.get(name) ?? 0) + 1)
      },
    }
    const page = defineComponent(() => () => h(ChapterRail, { frontMatter: [], chapters: story.chapters, selectedId: 'c1', showProof: true }))
    const wrapper = mount(page, { attachTo: document.body, global: { plugins: [vuetify], mixins: [countUpdates] } })
    mounted.push(wrapper)

    story.chapters[2]!.word_count = 1300
    await nextTick()
    expect(wrapper.findAll('.chapter-row').map((row) => row.find('.v-list-item-subtitle').text()))
      .toEqual(['1,200 words', '1,200 words', '1,300 words', '1,200 words', '1,200 words'])
    // That row's own four buttons at most, not the twenty of the rail.
    expect(updates.get('VListItem')).toBe(1)
    expect(updates.get('VBtn') ?? 0).toBeLessThanOrEqual(4)
  })

  it('cannot split while a front-matter page is open', () => {
    mountKit(ChapterRail, { frontMatter: [], chapters: [segment('c1', 'One')], selectedId: 'f1', currentIsFrontMatter: true })
    expect(byLabel('Split chapter at cursor')!.disabled).toBe(true)
  })
})

describe('ChapterHeading', () => {
  it.each([
    { parts: { pre: 'Chapter 4', suf: '', showTitle: false }, number: ['Chapter 4'], field: false },
    { parts: { pre: 'Chapter 4: ', suf: '', showTitle: true }, number: ['Chapter 4: '], field: true },
    { parts: { pre: '', suf: ' (4)', showTitle: true }, number: [' (4)'], field: true },
    { parts: null, number: [], field: true },
  ])('heading parts $parts', ({ parts, number, field }) => {
    const wrapper = mountKit(ChapterHeading, { modelValue: 'Rain', headingParts: parts })
    expect(wrapper.findAll('.chapter-number').map((el) => el.element.textContent)).toEqual(number)
    expect(wrapper.find('input[aria-label="Chapter title"]').exists()).toBe(field)
  })

  it('emits the typed title, and one save per committed change (Enter commits through the browser\'s change)', async () => {
    const wrapper = mountKit(ChapterHeading, { modelValue: 'Rain' })
    const input = wrapper.find('input')
    await input.setValue('Rain Again')
    await input.trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('update:modelValue')!.at(-1)).toEqual(['Rain Again'])
    expect(wrapper.emitted('save')).toHaveLength(1)
  })

  it('offers the title-page fields on a front-matter page, the word count in its roundings', async () => {
    const wrapper = mountKit(ChapterHeading, { modelValue: 'Title Page', isFrontMatter: true })
    byLabel('Insert field')!.click()
    await nextTick()
    await nextTick()
    const items = Array.from(document.body.querySelectorAll('.v-overlay__content .v-list-item'))
    expect(items.map((item) => item.textContent?.trim())).toEqual([
      'Story title', 'Author', 'Address', 'Phone', 'Email', 'Genre', 'Copyright year', 'ISBN',
      'Word count (exact)', 'Word count (nearest 100)', 'Word count (nearest 500)', 'Word count (nearest 1,000)',
    ])
    ;(items.at(-1) as HTMLElement).click()
    expect(wrapper.emitted('insertField')).toEqual([['word_count', '1000']])
  })

  it('has no field menu on a chapter or when read-only', () => {
    mountKit(ChapterHeading, { modelValue: 'Rain' })
    mountKit(ChapterHeading, { modelValue: 'Title Page', isFrontMatter: true, readOnly: true })
    expect(byLabel('Insert field')).toBeNull()
  })
})

describe('ChapterNumberingDialog', () => {
  it('offers to clean the one title that carries the pattern and saves with cleaning on', async () => {
    const wrapper = mountKit(ChapterNumberingDialog, {
      modelValue: true, format: null, sampleTitle: 'Chapter 3: Rain', titles: ['Chapter 3: Rain', 'Rain', 'Prologue'],
    })
    await nextTick()
    const field = document.body.querySelector<HTMLInputElement>('.v-overlay__content input[type="text"]')!
    field.value = ' Chapter ##: {title} '
    field.dispatchEvent(new Event('input'))
    await nextTick()
    expect(document.body.textContent).toContain('Clean 1 title that already carries this numbering (imported chapters)')
    expect(document.body.textContent).toContain('Preview: Chapter 2: Chapter 3: Rain')
    buttonText('Save')!.click()
    expect(wrapper.emitted('save')).toEqual([['Chapter ##: {title}', true]])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
  })

  it('"No numbering" saves null; a blank field saves null without cleaning', async () => {
    const wrapper = mountKit(ChapterNumberingDialog, { modelValue: true, format: 'Chapter ##', titles: ['Chapter 1'] })
    await nextTick()
    buttonText('No numbering')!.click()
    const field = document.body.querySelector<HTMLInputElement>('.v-overlay__content input[type="text"]')!
    expect(field.value).toBe('Chapter ##')
    field.value = '   '
    field.dispatchEvent(new Event('input'))
    await nextTick()
    expect(document.body.textContent).toContain('Preview: The Letter')
    buttonText('Save')!.click()
    expect(wrapper.emitted('save')).toEqual([[null, false], [null, false]])
  })
})

describe('ChapterDetailsDialog', () => {
  it('saves the trimmed title, the chosen colour and the complete facts, the later of two names winning', async () => {
    const wrapper = mountKit(ChapterDetailsDialog, {
      modelValue: true, segment: segment('c1', 'Rain', { meta: { PoV: 'Ann' }, color: 'moss' }),
    })
    await nextTick()
    expect(document.body.textContent).toContain('Rain')
    const inputs = () => Array.from(document.body.querySelectorAll<HTMLInputElement>('.v-overlay__content input'))
    const type = async (input: HTMLInputElement, text: string) => {
      input.value = text
      input.dispatchEvent(new Event('input'))
      await nextTick()
    }
    await type(inputs()[0]!, '  Rain at Sea ')
    buttonText('Add fact')!.click()
    await nextTick()
    buttonText('Add fact')!.click()
    await nextTick()
    await type(inputs()[3]!, ' PoV ')
    await type(inputs()[4]!, ' Ben ')
    await type(inputs()[5]!, 'Timeline')
    byLabel('Sky')!.click()
    await nextTick()
    buttonText('Save')!.click()
    expect(wrapper.emitted('save')).toEqual([[{ title: 'Rain at Sea', meta: { PoV: 'Ben' }, color: 'sky' }]])
  })

  it('stops adding facts at twelve rows and starts with one empty row', async () => {
    const meta = Object.fromEntries(Array.from({ length: 12 }, (_, index) => [`k${index}`, 'v']))
    const wrapper = mountKit(ChapterDetailsDialog, { modelValue: true, segment: segment('c1', 'Rain', { meta }) })
    await nextTick()
    expect(buttonText('Add fact')!.disabled).toBe(true)
    await wrapper.setProps({ segment: segment('c2', 'Dawn') })
    expect(document.body.querySelectorAll('[aria-label="Fact name"]')).toHaveLength(1)
    expect(buttonText('Add fact')!.disabled).toBe(false)
  })
})

describe('rail open state', () => {
  it('is open unless "closed" is stored, and writes every change', () => {
    const items = new Map<string, string>()
    const storage = { getItem: (key: string) => items.get(key) ?? null, setItem: (key: string, value: string) => { items.set(key, value) } }
    expect(readRailOpen(storage)).toBe(true)
    writeRailOpen(false, storage)
    expect(items.get('iw-chapter-rail')).toBe('closed')
    expect(readRailOpen(storage)).toBe(false)
    writeRailOpen(true, storage)
    expect(items.get('iw-chapter-rail')).toBe('open')
    expect(readRailOpen({ getItem: () => { throw new Error('denied') } })).toBe(true)
  })
})
