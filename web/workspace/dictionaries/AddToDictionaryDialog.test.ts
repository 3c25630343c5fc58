// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { VSelect, VTextField } from 'vuetify/components'
import type { DictionaryRecord } from '@library/model'
import AddToDictionaryDialog from './AddToDictionaryDialog.vue'

const lexicon = vi.hoisted(() => ({ generateDetailedForms: vi.fn() }))
vi.mock('@lexicon', () => lexicon)

// Mounting the UI kit is slow on a machine busy with the whole suite.
vi.setConfig({ testTimeout: 20_000 })

const vuetify = createVuetify({ components })
const record = (id: string, name: string): DictionaryRecord =>
  ({ id, name, data: { entries: [], dismissed: [] }, save_counter: 1, created_at: 0, updated_at: 0 })

/** Forms as the engine would give them, by part of speech. */
function fakeForms(word: string, pos: string) {
  if (pos === 'noun' || pos === 'name') return [{ kind: 'plural', form: `${word}s` }, { kind: 'plural', form: `${word}es` }]
  if (pos === 'verb') return [{ kind: 'past', form: `${word}ed` }, { kind: 'present-participle', form: `${word}ing` }]
  return []
}

let wrapper: VueWrapper | null = null
beforeEach(() => { lexicon.generateDetailedForms.mockReset().mockImplementation(async (word, pos) => fakeForms(word, pos)) })
afterEach(() => { wrapper?.unmount(); wrapper = null })

async function open(word: string, dictionaries: DictionaryRecord[] = []) {
  wrapper = mount(AddToDictionaryDialog, {
    props: { modelValue: true, word, dictionaries },
    attachTo: document.body,
    global: { plugins: [vuetify] },
  })
  await flushPromises()
  return wrapper
}

const selects = () => wrapper!.findAllComponents(VSelect)
const select = (label: string) => selects().find((s) => s.props('label') === label)
const field = (label: string) => wrapper!.findAllComponents(VTextField).find((f) => f.props('label') === label)!
const formFields = () => wrapper!.findAllComponents(VTextField).filter((f) => f.classes('add-word__form'))
const overlayText = () => document.body.querySelector('.v-overlay__content')?.textContent ?? ''
const button = (label: string) => Array.from(document.body.querySelectorAll<HTMLButtonElement>('.v-overlay__content button'))
  .find((b) => b.textContent?.trim() === label || b.getAttribute('aria-label') === label)!

async function choose(label: string, value: unknown) {
  select(label)!.vm.$emit('update:modelValue', value)
  await flushPromises()
}

function sent() {
  const events = wrapper!.emitted('add') ?? []
  return events.at(-1) as [Record<string, unknown>, string | null] | undefined
}

describe('AddToDictionaryDialog', () => {
  it.each([
    ['Drumlin', 'name', 19, ['Plural', 'Plural (also accepted)']],
    ['drumlin', 'noun', null, ['Plural', 'Plural (also accepted)']],
  ])('opens %s as %s with category %s and labelled generated forms', async (word, pos, category, labels) => {
    await open(word)
    expect(overlayText()).toContain(`Add “${word}”`)
    expect(select('Part of speech')!.props('modelValue')).toBe(pos)
    expect(select('Category (optional)')!.props('modelValue')).toBe(category)
    expect(formFields().map((f) => f.props('label'))).toEqual(labels)
    expect(overlayText()).toContain('Recommended from the part of speech — edit any spelling that\'s wrong.')
  })

  it.each([
    ['verb', null],
    ['noun', 19],
  ])('switching a name to %s leaves category %s', async (pos, category) => {
    await open('Drumlin')
    await choose('Part of speech', pos)
    expect(select('Category (optional)')!.props('modelValue')).toBe(category)
  })

  it('hides the category for adverbs and the dictionary choice for one dictionary', async () => {
    await open('quickly', [record('d1', 'Names')])
    await choose('Part of speech', 'adverb')
    expect(select('Category (optional)')).toBeUndefined()
    expect(select('Dictionary')).toBeUndefined()
    expect(overlayText()).not.toContain('Also accept these forms')
    button('Add word').click()
    await flushPromises()
    expect(sent()).toEqual([{ word: 'quickly', pos: 'adverb', forms: [], generated: true }, 'd1'])
    expect(wrapper!.emitted('update:modelValue')).toEqual([[false]])
  })

  it('keeps forms the author edited when the part of speech changes, and sends them cleaned up', async () => {
    await open('grimlet', [record('d1', 'Names'), record('d2', 'Beasts')])
    formFields()[1]!.vm.$emit('update:modelValue', 'grimlets')
    button('Add form').click()
    await flushPromises()
    formFields()[2]!.vm.$emit('update:modelValue', 'grim let')
    await choose('Part of speech', 'verb')
    expect(formFields().map((f) => f.props('modelValue'))).toEqual(['grimlets', 'grimlets', 'grim let'])
    expect(overlayText()).not.toContain('Recommended from the part of speech')
    await choose('Category (optional)', 39)
    await choose('Dictionary', 'd2')
    field('Note (optional)').vm.$emit('update:modelValue', '  small and mean  ')
    await flushPromises()
    button('Add word').click()
    await flushPromises()
    expect(sent()).toEqual([
      { word: 'grimlet', pos: 'verb', forms: ['grimlets'], generated: false, category: 39, note: 'small and mean' },
      'd2',
    ])
  })

  it('removes a form by its button and sends to no dictionary when the story has none', async () => {
    await open('drumlin')
    button('Remove drumlins').click()
    await flushPromises()
    expect(formFields().map((f) => f.props('modelValue'))).toEqual(['drumlines'])
    field('Note (optional)').vm.$emit('update:modelValue', '   ')
    await flushPromises()
    button('Add word').click()
    await flushPromises()
    expect(sent()).toEqual([{ word: 'drumlin', pos: 'noun', forms: ['drumlines'], generated: false }, null])
  })

  it('shows no forms when generation fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    lexicon.generateDetailedForms.mockRejectedValue(new Error('no engine'))
    await open('drumlin')
    expect(formFields()).toEqual([])
    expect(overlayText()).toContain('Also accept these forms')
    expect(warn).toHaveBeenCalledWith('form generation unavailable', expect.any(Error))
    warn.mockRestore()
  })
})
