// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { detectForeignSpellchecker, identifyForeignElement, type ForeignTool } from './foreign-spellcheck'

function element(html: string): Element {
  const holder = document.createElement('div')
  holder.innerHTML = html
  return holder.firstElementChild!
}

afterEach(() => { document.body.innerHTML = '' })

describe('identifyForeignElement', () => {
  it.each([
    ['<grammarly-extension></grammarly-extension>', 'grammarly', true],
    ['<div class="GrammarlyCard"></div>', 'grammarly', true],
    ['<div id="languagetool-box"></div>', 'languagetool', true],
    ['<lt-extension-root></lt-extension-root>', 'languagetool', true],
    ['<pwa-container></pwa-container>', 'prowritingaid', true],
    ['<pwa-extension-widget class="x"></pwa-extension-widget>', 'prowritingaid', true],
    ['<div class="prowritingaid-card"></div>', 'prowritingaid', true],
    // Only the whole word: a longer tag is some other extension.
    ['<pwa-containerx></pwa-containerx>', 'pwa-containerx', false],
    ['<acme-widget></acme-widget>', 'acme-widget', false],
    ['<v-overlay-container></v-overlay-container>', null, null],
    ['<nuxt-link></nuxt-link>', null, null],
    ['<vite-error-overlay></vite-error-overlay>', null, null],
    ['<div class="editor-wrap"></div>', null, null],
  ])('%s', (html, id, known) => {
    const tool = identifyForeignElement(element(html))
    expect(tool && [tool.id, tool.known]).toEqual(id === null ? null : [id, known])
  })

  it('labels an unknown extension and gives it no help address', () => {
    expect(identifyForeignElement(element('<acme-widget></acme-widget>')))
      .toEqual({ id: 'acme-widget', label: 'A browser extension', help: '', known: false })
    const grammarly = identifyForeignElement(element('<grammarly-extension></grammarly-extension>'))!
    expect(grammarly.label).toBe('Grammarly')
    expect(grammarly.help).toMatch(/^https:\/\/support\.grammarly\.com\//)
  })
})

describe('detectForeignSpellchecker', () => {
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

  it('reports what the page holds at once, a known tool before an earlier unknown one', () => {
    document.body.innerHTML = '<acme-widget></acme-widget><section><grammarly-extension></grammarly-extension></section>'
    const found: ForeignTool[] = []
    detectForeignSpellchecker((tool) => found.push(tool))
    expect(found.map((tool) => tool.id)).toEqual(['grammarly'])
  })

  it('reports the first element added later, also one nested in an added subtree, and then stops', async () => {
    const found: string[] = []
    detectForeignSpellchecker((tool) => found.push(tool.id))
    document.body.append(element('<div class="plain"><span></span></div>'))
    await settle()
    expect(found).toEqual([])
    document.body.append(element('<div><lt-extension-root></lt-extension-root></div>'))
    await settle()
    document.body.append(element('<acme-widget></acme-widget>'))
    await settle()
    expect(found).toEqual(['languagetool'])
  })

  it('reports nothing after it was stopped', async () => {
    const found: string[] = []
    const stop = detectForeignSpellchecker((tool) => found.push(tool.id))
    stop()
    document.body.append(element('<grammarly-extension></grammarly-extension>'))
    await settle()
    expect(found).toEqual([])
  })
})
