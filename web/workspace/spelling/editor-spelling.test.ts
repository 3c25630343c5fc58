// @vitest-environment happy-dom
// The manuscript editor's spelling wiring: the real engine's marks in the rendered text, the element's attributes for
// outside checkers following the source, and the extension notice asking the page for the platform checker.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import ProseMirror from '@workspace/editor/ProseMirror.vue'
import { doc, p } from '@workspace/editor/testing'

vi.mock('./engine', async (importOriginal) => {
  const { loadRealEngine } = await import('./testing')
  return { ...(await importOriginal<typeof import('./engine')>()), loadSpellEngine: loadRealEngine }
})

const vuetify = createVuetify({ components })

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})

function mountEditor(props: Record<string, unknown>) {
  wrapper = mount(ProseMirror, {
    props: { content: doc(p('a', 'Teh wrold turned.')), ...props },
    attachTo: document.body,
    global: { plugins: [vuetify] },
  })
  return wrapper
}

// The first mount compiles the engine's module; a busy machine can take seconds over it.
const LOAD_WAIT = { timeout: 15_000 }

const editable = () => document.querySelector('.ProseMirror')!
const marks = () => Array.from(document.querySelectorAll('.ProseMirror .spell-error')).map((mark) => mark.textContent)

describe('spelling in the manuscript editor', { timeout: 30_000 }, () => {
  it('draws the engine\'s marks and asks outside checkers to stay away; the platform source hands over to them', async () => {
    const editor = mountEditor({})
    await vi.waitFor(() => expect(marks()).toEqual(['Teh', 'wrold']), LOAD_WAIT)
    expect(['spellcheck', 'data-gramm', 'data-gramm_editor', 'data-enable-grammarly'].map((name) => editable().getAttribute(name)))
      .toEqual(['false', 'false', 'false', 'false'])

    await editor.setProps({ spellcheck: 'platform' })
    expect(marks()).toEqual([])
    expect([editable().getAttribute('spellcheck'), editable().hasAttribute('data-gramm')]).toEqual(['true', false])

    await editor.setProps({ spellcheck: 'lexicon', customWords: { words: ['wrold'], categories: [0] } })
    await vi.waitFor(() => expect(marks()).toEqual(['Teh']), LOAD_WAIT)
  })

  it('switches to the platform checker from the notice about an extension on the page', async () => {
    document.body.innerHTML = '<grammarly-extension></grammarly-extension>'
    const editor = mountEditor({ spellcheck: 'off' })
    await vi.waitFor(() => expect(document.body.textContent).toContain('Another spellchecker is running'), LOAD_WAIT)
    expect(document.body.textContent).toContain('even though you turned spelling off')
    expect(document.body.textContent).not.toContain('Disable Inkwold Spellchecker')

    await editor.setProps({ spellcheck: 'lexicon' })
    const disable = await vi.waitFor(() => {
      const button = Array.from(document.querySelectorAll<HTMLButtonElement>('.v-overlay__content button'))
        .find((candidate) => candidate.textContent?.trim() === 'Disable Inkwold Spellchecker')
      expect(button).toBeDefined()
      return button!
    })
    disable.click()
    expect(editor.emitted('usePlatformSpellcheck')).toEqual([[]])
  })
})
