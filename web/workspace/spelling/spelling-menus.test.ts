// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { nextTick, type Component } from 'vue'
import ForeignSpellcheckDialog from './ForeignSpellcheckDialog.vue'
import SpellcheckContextMenu from './SpellcheckContextMenu.vue'
import SpellcheckSourceMenu from './SpellcheckSourceMenu.vue'
import type { SpellMenu } from './use-editor-spelling'

const vuetify = createVuetify({ components })

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})

async function show(component: Component, props: Record<string, unknown>) {
  wrapper = mount(component, { props, attachTo: document.body, global: { plugins: [vuetify] } })
  await nextTick()
  await nextTick()
  return wrapper
}

const overlay = () => document.body.querySelector('.v-overlay__content')
const overlayText = () => overlay()?.textContent?.replace(/\s+/g, ' ').trim() ?? ''
const items = () => Array.from(document.body.querySelectorAll<HTMLElement>('.v-overlay__content .v-list-item'))
const itemTitles = () => items().map((item) => item.querySelector('.v-list-item-title')?.textContent?.trim())
const buttonLabels = () => Array.from(document.body.querySelectorAll('.v-overlay__content button'))
  .map((button) => button.textContent?.trim())
const clickButton = (label: string) => Array.from(document.body.querySelectorAll<HTMLButtonElement>('.v-overlay__content button'))
  .find((button) => button.textContent?.trim() === label)!.click()

describe('SpellcheckSourceMenu', () => {
  it.each([
    ['platform', 'mdi-web', 'Spelling: Browser & extensions'],
    ['off', 'mdi-close-circle-outline', 'Spelling: Off'],
    ['unknown', 'mdi-book-open-variant', 'Spelling: Inkwold'],
  ])('shows the current source %s on its button', async (source, icon, title) => {
    await show(SpellcheckSourceMenu, { modelValue: source })
    const button = wrapper!.get('button.spellcheck-btn')
    expect([button.attributes('aria-label'), button.attributes('title'), button.text()]).toEqual(['Spelling', title, 'Spelling'])
    expect(button.find(`.${icon}`).exists()).toBe(true)
  })

  it('lists the three sources with the current one marked and emits the one chosen', async () => {
    await show(SpellcheckSourceMenu, { modelValue: 'off' })
    await wrapper!.get('button.spellcheck-btn').trigger('click')
    await nextTick()
    expect(itemTitles()).toEqual(['Inkwold', 'Browser & extensions', 'Off'])
    expect(overlayText()).toContain('Knows the words you teach each story')
    expect(items().map((item) => item.querySelector('.mdi-radiobox-marked') !== null)).toEqual([false, false, true])
    items()[0]!.click()
    expect(wrapper!.emitted('update:modelValue')).toEqual([['lexicon']])
  })
})

describe('SpellcheckContextMenu', () => {
  const menu = (suggestions: string[]): SpellMenu => ({ word: 'Wrold', from: 1, to: 6, x: 30, y: 40, suggestions })

  it('shows the word, the dictionary entry and the suggestions, and emits the choice', async () => {
    await show(SpellcheckContextMenu, { menu: menu(['World', 'Wold']), dictionary: true })
    expect(document.body.querySelector('.spell-menu__word')?.textContent).toBe('Wrold')
    expect(itemTitles()).toEqual(['Add to dictionary…', 'World', 'Wold'])
    items()[1]!.click()
    items()[0]!.click()
    expect(wrapper!.emitted('choose')).toEqual([['World']])
    expect(wrapper!.emitted('addToDictionary')).toEqual([[]])
  })

  it('without suggestions or a dictionary: only the disabled "No suggestions"', async () => {
    await show(SpellcheckContextMenu, { menu: menu([]), dictionary: false })
    expect(itemTitles()).toEqual(['No suggestions'])
    expect(items()[0]!.classList.contains('v-list-item--disabled')).toBe(true)
    expect(document.body.querySelector('.v-overlay__content .v-divider')).toBeNull()
  })

  it('is closed without a menu', async () => {
    await show(SpellcheckContextMenu, { menu: null, dictionary: true })
    expect(overlay()).toBeNull()
  })
})

describe('ForeignSpellcheckDialog', () => {
  const grammarly = { id: 'grammarly', label: 'Grammarly', help: 'https://support.grammarly.com/x', known: true }
  const acme = { id: 'acme-widget', label: 'A browser extension', help: '', known: false }

  it('explains a known tool marking beside ours, links its help and offers the platform source', async () => {
    await show(ForeignSpellcheckDialog, { tool: grammarly, source: 'lexicon' })
    expect(overlayText()).toContain('Another spellchecker is running')
    expect(overlayText()).toContain('Grammarly is marking this manuscript as well as Inkwold')
    expect(overlayText()).toContain('Find Grammarly and open its settings.')
    const link = document.body.querySelector<HTMLAnchorElement>('.v-overlay__content a')!
    expect([link.textContent, link.getAttribute('href'), link.target, link.rel])
      .toEqual(['Grammarly\'s own instructions', grammarly.help, '_blank', 'noopener noreferrer'])
    expect(buttonLabels()).toEqual(['Disable Inkwold Spellchecker', 'Don\'t show this again', 'Got it'])
    clickButton('Disable Inkwold Spellchecker')
    clickButton('Don\'t show this again')
    clickButton('Got it')
    expect([wrapper!.emitted('usePlatform'), wrapper!.emitted('never'), wrapper!.emitted('dismiss')]).toEqual([[[]], [[]], [[]]])
  })

  it('with spelling off: says so, names an unknown extension by its tag and offers no platform switch', async () => {
    await show(ForeignSpellcheckDialog, { tool: acme, source: 'off' })
    expect(overlayText()).toContain('A browser extension is marking this manuscript even though you turned spelling off.')
    expect(overlayText()).toContain('Find acme-widget and open its settings.')
    expect(document.body.querySelector('.v-overlay__content code')?.textContent).toBe('acme-widget')
    expect(document.body.querySelector('.v-overlay__content a')).toBeNull()
    expect(buttonLabels()).toEqual(['Don\'t show this again', 'Got it'])
  })
})
