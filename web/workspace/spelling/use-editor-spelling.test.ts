// @vitest-environment happy-dom
// One editor's spelling over a real view and the real engine (the module and word list the web build writes to
// public/), with stand-in engines only where a load must fail or be slow.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { EditorState, TextSelection } from 'prosemirror-state'
import { EditorView } from 'prosemirror-view'
import { manuscriptSchema, type ManuscriptDoc } from '@library/model/schema'
import type { WordFeed } from '@library/model/dictionary'
import { spellcheckKey, spellcheckPlugin } from '@workspace/editor/spellcheck'
import { doc, p, quote } from '@workspace/editor/testing'
import type { EditorSpellEngine } from './engine'
import { FOREIGN_SPELLCHECK_SEEN_KEY, type SpellcheckSource } from './spellcheck-source'
import { loadRealEngine } from './testing'
import { useEditorSpelling } from './use-editor-spelling'

function stubEngine() {
  return { checkText: () => [], suggest: () => [], setCustomWords: () => {}, free: vi.fn<() => void>() } satisfies EditorSpellEngine
}

interface Options {
  source?: SpellcheckSource
  customWords?: WordFeed | null
  editable?: boolean
  load?: () => Promise<EditorSpellEngine>
  loadNow?: () => EditorSpellEngine | null
}

const scopes: (() => void)[] = []
afterEach(() => {
  for (const end of scopes.splice(0)) end()
  document.body.innerHTML = ''
  localStorage.clear()
  vi.restoreAllMocks()
})

function editorWithSpelling(content: ManuscriptDoc, options: Options = {}) {
  const source = ref<SpellcheckSource>(options.source ?? 'lexicon')
  const customWords = ref<WordFeed | null>(options.customWords ?? null)
  const added: string[] = []
  let platformRequests = 0
  let loads = 0
  const load = options.load ?? loadRealEngine
  let view: EditorView | null = null
  const scope = effectScope()
  const spelling = scope.run(() => useEditorSpelling({
    view: () => view,
    source: () => source.value,
    customWords: () => customWords.value,
    editable: () => options.editable ?? true,
    addToDictionary: (word) => added.push(word),
    usePlatformSpellcheck: () => { platformRequests++ },
    load: () => { loads++; return load() },
    loadNow: options.loadNow ?? (() => null),
  }))!
  spelling.prepare()
  const state = EditorState.create({ doc: manuscriptSchema.nodeFromJSON(content), plugins: [spellcheckPlugin(spelling.engine)] })
  view = new EditorView(document.body.appendChild(document.createElement('div')), { state })
  scopes.push(() => {
    spelling.stop()
    scope.stop()
    view?.destroy()
  })
  spelling.start()
  const marked = () => spellcheckKey.getState(view!.state)!.set.find().map((mark) => (mark.spec as { word: string }).word)
  return {
    view, spelling, source, customWords, added, marked,
    loads: () => loads,
    platformRequests: () => platformRequests,
    text: () => view!.state.doc.textBetween(0, view!.state.doc.content.size, '\n'),
    caret(pos: number) {
      view!.dispatch(view!.state.tr.setSelection(TextSelection.create(view!.state.doc, pos)))
    },
    type(text: string) {
      for (const char of text) view!.dispatch(view!.state.tr.insertText(char))
    },
    /** A right click that lands on `pos`. */
    rightClick(pos: number): { opened: boolean, event: MouseEvent } {
      view!.posAtCoords = () => ({ pos, inside: -1, affinity: 0 })
      const event = new MouseEvent('contextmenu', { clientX: 40, clientY: 60, cancelable: true })
      return { opened: spelling.openMenu(view!, event), event }
    },
  }
}

// The first engine compiles the module; a busy machine can take seconds over it.
const LOAD_WAIT = { timeout: 15_000 }
const ready = (marked: () => string[], expected: string[]) => vi.waitFor(() => expect(marked()).toEqual(expected), LOAD_WAIT)

describe('marks from the engine', { timeout: 30_000 }, () => {
  it('marks per block once loaded: a blockquote joins its paragraphs, an inline field splits words', async () => {
    const editor = editorWithSpelling(doc(
      p('a', 'Teh cat'),
      quote('q', p(null, 'sea'), p(null, 'wolf')),
      { type: 'paragraph', attrs: { block_id: 'm' }, content: [
        { type: 'text', text: 'sea' }, { type: 'metaField', attrs: { field: 'author' } }, { type: 'text', text: 'wolf' },
      ] },
    ))
    expect(editor.marked()).toEqual([])
    await ready(editor.marked, ['Teh', 'seawolf'])
  })

  it('follows the source without loading again, and never loads for another source', async () => {
    const editor = editorWithSpelling(doc(p('a', 'Teh cat')))
    await ready(editor.marked, ['Teh'])
    editor.source.value = 'off'
    await nextTick()
    expect(editor.marked()).toEqual([])
    editor.source.value = 'platform'
    await nextTick()
    expect(editor.marked()).toEqual([])
    editor.source.value = 'lexicon'
    await nextTick()
    expect(editor.marked()).toEqual(['Teh'])
    expect(editor.loads()).toBe(1)

    const elsewhere = editorWithSpelling(doc(p('a', 'Teh cat')), { source: 'off' })
    await nextTick()
    expect(elsewhere.loads()).toBe(0)
    elsewhere.source.value = 'lexicon'
    await ready(elsewhere.marked, ['Teh'])
  })

  it('knows the story\'s words, and follows every change of them', async () => {
    const customWords = { words: ['Zorblat', 'Ta’vek'], categories: [16, 0] }
    const editor = editorWithSpelling(doc(p('a', 'Zorblat met Ta\'vek and Qirra.')), { customWords })
    await ready(editor.marked, ['Qirra'])
    editor.customWords.value!.words.push('Qirra')
    editor.customWords.value!.categories.push(16)
    await ready(editor.marked, [])
    editor.customWords.value = null
    await ready(editor.marked, ['Zorblat', 'Ta\'vek', 'Qirra'])
  })

  it('spares the words being typed until the caret moves, while other paragraphs keep their marks', async () => {
    const editor = editorWithSpelling(doc(p('a', 'Wrold here.'), p('b', 'It')))
    await ready(editor.marked, ['Wrold'])
    editor.caret(editor.view.state.doc.content.size - 1)
    editor.type(' wsa teh ')
    expect(editor.marked()).toEqual(['Wrold', 'wsa'])
    editor.type('x')
    expect(editor.marked()).toEqual(['Wrold', 'wsa'])
    editor.caret(1)
    expect(editor.marked()).toEqual(['Wrold', 'wsa', 'teh'])
  })
})

describe('an engine the page has loaded before', { timeout: 30_000 }, () => {
  it('draws the editor with its marks from the start, knowing the story\'s words, and loads nothing', async () => {
    const engine = await loadRealEngine()
    const customWords = { words: ['Qirra'], categories: [16] }
    const editor = editorWithSpelling(doc(p('a', 'Teh cat'), p('b', 'Qirra met Zorblat')), { loadNow: () => engine, customWords })
    expect(editor.marked()).toEqual(['Teh', 'Zorblat'])
    expect([...editor.view.dom.querySelectorAll('.spell-error')].map((mark) => mark.textContent)).toEqual(['Teh', 'Zorblat'])
    await nextTick()
    expect(editor.loads()).toBe(0)
  })

  it('is loaded as on a first start when it cannot be taken at once', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const failure = new Error('engine out of memory')
    const editor = editorWithSpelling(doc(p('a', 'Teh cat')), { loadNow: () => { throw failure } })
    expect(warn).toHaveBeenCalledWith('spellcheck: engine not started at once', failure)
    await ready(editor.marked, ['Teh'])
    expect(editor.loads()).toBe(1)
  })
})

describe('spelling menu', { timeout: 30_000 }, () => {
  it('offers suggestions for a mark and replaces the word with the one chosen', async () => {
    const editor = editorWithSpelling(doc(p('a', 'Teh cat')))
    await ready(editor.marked, ['Teh'])
    const { opened, event } = editor.rightClick(3)
    expect(opened).toBe(true)
    expect(event.defaultPrevented).toBe(true)
    const menu = editor.spelling.menu.value!
    expect([menu.word, menu.from, menu.to, menu.x, menu.y]).toEqual(['Teh', 1, 4, 40, 60])
    expect(menu.suggestions.length).toBeLessThanOrEqual(5)
    expect(menu.suggestions[0]).toBe('The')
    editor.spelling.chooseSuggestion('The')
    expect(editor.spelling.menu.value).toBeNull()
    expect(editor.text()).toBe('The cat')
    expect(editor.marked()).toEqual([])
  })

  it.each([
    ['a correctly spelt word', {}, 6],
    ['a mark with the source "platform"', { source: 'platform' as const }, 2],
    ['a mark in a read-only editor', { editable: false }, 2],
  ])('leaves the browser its own menu on %s', async (_name, options, pos) => {
    const editor = editorWithSpelling(doc(p('a', 'Teh cat')), options)
    if (!('source' in options)) await ready(editor.marked, ['Teh'])
    else expect(editor.loads()).toBe(0)
    const { opened, event } = editor.rightClick(pos)
    expect([opened, event.defaultPrevented, editor.spelling.menu.value]).toEqual([false, false, null])
  })

  it('hands the word to the dictionary, and never replaces text that changed under the menu', async () => {
    const editor = editorWithSpelling(doc(p('a', 'Teh cat')))
    await ready(editor.marked, ['Teh'])
    editor.rightClick(1)
    editor.spelling.addMenuWordToDictionary()
    expect(editor.added).toEqual(['Teh'])
    expect(editor.spelling.menu.value).toBeNull()

    editor.rightClick(1)
    editor.view.dispatch(editor.view.state.tr.insertText('X', 1))
    editor.spelling.chooseSuggestion('The')
    expect(editor.text()).toBe('XTeh cat')
  })
})

describe('engine failures and lifetime', () => {
  it('goes on without marks or menu when the engine cannot load', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const failure = new Error('dictionary /lexicon.fst: 404')
    const editor = editorWithSpelling(doc(p('a', 'Teh cat')), { load: () => Promise.reject(failure) })
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('spellcheck unavailable', failure))
    expect(editor.marked()).toEqual([])
    expect(editor.rightClick(1).opened).toBe(false)
    editor.type('s')
    expect(editor.text()).toBe('sTeh cat')
  })

  it('releases the engine at unmount, also one that arrives after it', async () => {
    const early = stubEngine()
    const editor = editorWithSpelling(doc(p('a', 'Teh')), { load: async () => early })
    await vi.waitFor(() => expect(editor.spelling.engine()).toBe(early))
    editor.spelling.stop()
    expect(early.free).toHaveBeenCalledOnce()
    expect(editor.spelling.engine()).toBeNull()

    const late = stubEngine()
    let arrive!: (engine: EditorSpellEngine) => void
    const slow = editorWithSpelling(doc(p('a', 'Teh')), { load: () => new Promise((resolve) => { arrive = resolve }) })
    slow.spelling.stop()
    arrive(late)
    await vi.waitFor(() => expect(late.free).toHaveBeenCalledOnce())
    expect(slow.spelling.engine()).toBeNull()
  })
})

describe('notice about another spell-checker', () => {
  const withGrammarly = () => { document.body.innerHTML = '<grammarly-extension></grammarly-extension>' }
  const stub = async () => stubEngine()

  it('opens for an extension on the page; a dismissal lasts for this editor, "never" for the browser', async () => {
    withGrammarly()
    const editor = editorWithSpelling(doc(p('a', 'Text')), { load: stub })
    expect(editor.spelling.foreignTool.value?.label).toBe('Grammarly')
    editor.spelling.dismissForeignNotice()
    editor.source.value = 'off'
    await nextTick()
    expect(editor.spelling.foreignTool.value).toBeNull()

    const next = editorWithSpelling(doc(p('a', 'Text')), { load: stub })
    expect(next.spelling.foreignTool.value?.id).toBe('grammarly')
    next.spelling.neverShowForeignNotice()
    expect(localStorage.getItem(FOREIGN_SPELLCHECK_SEEN_KEY)).toBe('1')
    expect(editorWithSpelling(doc(p('a', 'Text')), { load: stub }).spelling.foreignTool.value).toBeNull()
  })

  it('is hidden and not watched with the source "platform", and asks for that source on request', async () => {
    withGrammarly()
    const editor = editorWithSpelling(doc(p('a', 'Text')), { load: stub })
    editor.spelling.useForeignPlatform()
    expect(editor.platformRequests()).toBe(1)
    expect(editor.spelling.foreignTool.value).toBeNull()

    const onPlatform = editorWithSpelling(doc(p('a', 'Text')), { source: 'platform', load: stub })
    expect(onPlatform.spelling.foreignTool.value).toBeNull()
    onPlatform.source.value = 'off'
    await nextTick()
    expect(onPlatform.spelling.foreignTool.value?.id).toBe('grammarly')
    onPlatform.source.value = 'platform'
    await nextTick()
    expect(onPlatform.spelling.foreignTool.value).toBeNull()
  })
})
