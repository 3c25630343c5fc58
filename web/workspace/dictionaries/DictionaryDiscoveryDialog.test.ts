// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { ref } from 'vue'
import type { ManuscriptDoc, NodeJSON } from '@library/model'
import { storyApi } from '@library/services/story-api'
import DictionaryDiscoveryDialog from './DictionaryDiscoveryDialog.vue'
import { docOf, fakeEngine } from './testing/fake-engine'
import { useStoryPageDictionary } from './use-story-page-dictionary'

const lexicon = vi.hoisted(() => ({ createLexicon: vi.fn() }))
vi.mock('@lexicon', () => lexicon)

// Mounting the UI kit is slow on a machine busy with the whole suite.
vi.setConfig({ testTimeout: 20_000 })

const vuetify = createVuetify({ components })
const chapters: Record<string, ManuscriptDoc | null> = {
  one: docOf('Quorrin walked with Mab.', 'Mab said: Quorrin, quorrin!') as ManuscriptDoc,
  gone: null,
  two: docOf('The quorrin and the zeb.') as ManuscriptDoc,
}

let wrapper: VueWrapper | null = null
let engine: ReturnType<typeof fakeEngine>
beforeEach(() => {
  engine = fakeEngine(['quorrin', 'mab', 'zeb'])
  lexicon.createLexicon.mockReset().mockImplementation(async () => engine)
})
afterEach(() => { wrapper?.unmount(); wrapper = null })

function open(overrides: Partial<{ knownWords: Set<string>, dismissed: Set<string>, loadDoc: (id: string) => Promise<ManuscriptDoc | null> }> = {}) {
  const props = {
    modelValue: true,
    segments: [{ id: 'one' }, { id: 'gone' }, { id: 'two' }],
    loadDoc: async (id: string) => chapters[id] ?? null,
    knownWords: new Set<string>(),
    dismissed: new Set<string>(),
    ...overrides,
  }
  wrapper = mount(DictionaryDiscoveryDialog, { props, attachTo: document.body, global: { plugins: [vuetify] } })
}

const overlayText = () => document.body.querySelector('.v-overlay__content')?.textContent ?? ''
const rowTexts = () => Array.from(document.body.querySelectorAll('.discovery__row'))
  .map((row) => `${row.querySelector('.discovery__word')?.textContent} ${row.querySelector('.discovery__count')?.textContent}`)
const rowButton = (index: number, label: string) => Array.from(document.body.querySelectorAll('.discovery__row')[index]!
  .querySelectorAll<HTMLButtonElement>('button')).find((b) => b.textContent?.trim() === label || b.getAttribute('aria-label') === label)!

describe('DictionaryDiscoveryDialog', () => {
  it('reads every chapter and lists the unknown words with counts and samples, most frequent first', async () => {
    open({ knownWords: new Set(['zeb']) })
    await flushPromises()
    expect(rowTexts()).toEqual(['Quorrin 4×', 'Mab 2×'])
    expect(overlayText()).toContain('Quorrin walked with Mab.')
    expect(engine.freed).toBe(true)
  })

  it('shows its progress while a chapter loads', async () => {
    let release!: () => void
    const slow = new Promise<void>((resolve) => { release = resolve })
    open({ loadDoc: async (id) => { if (id === 'two') await slow; return chapters[id] ?? null } })
    await flushPromises()
    expect(overlayText()).toContain('Reading chapter 3 of 3…')
    release()
    await flushPromises()
    expect(overlayText()).not.toContain('Reading chapter')
  })

  it('hides added and dismissed words at once, and a new scan after reopening leaves the dismissed one out', async () => {
    open()
    await flushPromises()
    rowButton(1, 'Add…').click()
    rowButton(0, 'Dismiss').click()
    expect(wrapper!.emitted('add')).toEqual([['Mab']])
    expect(wrapper!.emitted('dismiss')).toEqual([['Quorrin']])

    await wrapper!.setProps({ dismissed: new Set(['quorrin']), knownWords: new Set(['mab']) })
    expect(rowTexts()).toEqual(['zeb 1×'])

    await wrapper!.setProps({ modelValue: false })
    await wrapper!.setProps({ modelValue: true, knownWords: new Set(['mab', 'zeb']) })
    await flushPromises()
    expect(lexicon.createLexicon).toHaveBeenCalledTimes(2)
    expect(overlayText()).toContain('Nothing unknown — every word in this story is in a dictionary.')
  })

  it.each([
    ['every chapter is locked', ['one', 'gone', 'two'], [], 'Couldn\'t read 3 of 3 chapters'],
    ['one chapter is locked', ['gone'], ['Quorrin 4×', 'Mab 2×', 'zeb 1×'], 'Couldn\'t read 1 of 3 chapters'],
  ])('says what it could not read when %s, never that all is clear', async (_case, locked, rows, notice) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    // The story page's own loader over stored blocks; a locked story's blocks refuse to open.
    vi.spyOn(storyApi, 'fetchChapterDoc').mockImplementation(async (_uid, _story, id) => ({
      manifestId: 'm', counter: 1,
      blocks: (chapters[id]?.content ?? [{ type: 'paragraph' }]).map((node) => ({ content: { chapter: id, node } })),
    }) as never)
    const page = useStoryPageDictionary({
      storyId: 's1', uid: () => 'local', story: () => null, locked: () => true, discoveryOpen: ref(false),
      flush: async () => undefined,
      openBlock: async (content) => {
        const { chapter, node } = content as { chapter: string, node: NodeJSON }
        if (locked.includes(chapter)) throw new Error('app/story-locked')
        return node
      },
    })
    open({ loadDoc: page.loadChapterForScan })
    await flushPromises()
    expect(rowTexts()).toEqual(rows)
    expect(overlayText()).toContain(notice)
    expect(overlayText()).not.toContain('Nothing unknown')
    vi.restoreAllMocks()
  })

  it.each([
    ['the engine cannot be created', () => lexicon.createLexicon.mockRejectedValueOnce(new Error('no wasm'))],
    ['a check fails', () => { engine.checkText = () => { throw new Error('engine fault') } }],
  ])('warns when %s', async (_case, breakIt) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    breakIt()
    open()
    await flushPromises()
    expect(overlayText()).toContain('The scan couldn\'t finish — try again in a moment.')
    expect(rowTexts()).toEqual([])
    expect(warn).toHaveBeenCalledWith('dictionary scan failed', expect.any(Error))
    warn.mockRestore()
  })
})
