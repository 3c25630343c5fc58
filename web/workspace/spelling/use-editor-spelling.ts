// Spelling for one editor instance: its engine (started only for our own source, kept until the editor goes),
// the story's words handed to it, the suggestions menu and the watch for browser spelling extensions.
import { ref, shallowRef, watch, type Ref } from 'vue'
import type { EditorView } from 'prosemirror-view'
import type { WordFeed } from '@library/model/dictionary'
import { SPELLCHECK_REFRESH, spellMarkAt, type SpellEngine, type SpellMark } from '@workspace/editor/spellcheck'
import { applyWordFeed, loadedSpellEngine, loadSpellEngine, SUGGESTION_LIMIT, type EditorSpellEngine } from './engine'
import { detectForeignSpellchecker, type ForeignTool } from './foreign-spellcheck'
import { foreignNoticeSilenced, silenceForeignNotice, type SpellcheckSource } from './spellcheck-source'

/** The open spelling menu: where the pointer was, the mark under it and what could replace it. */
export interface SpellMenu extends SpellMark {
  x: number
  y: number
  suggestions: string[]
}

export interface EditorSpellingOptions {
  view: () => EditorView | null
  source: () => SpellcheckSource
  customWords: () => WordFeed | null
  editable: () => boolean
  addToDictionary: (word: string) => void
  usePlatformSpellcheck: () => void
  /** The engine's loader; tests hand in their own. */
  load?: () => Promise<EditorSpellEngine>
  /** An engine at once when the page has loaded one before, or null; tests hand in their own. */
  loadNow?: () => EditorSpellEngine | null
}

export interface EditorSpelling {
  /** The engine the marks use: none unless the source is our own and the engine has started. */
  engine(): SpellEngine | null
  menu: Ref<SpellMenu | null>
  foreignTool: Ref<ForeignTool | null>
  /**
   * At mount, before the editor's state is made: takes an engine at once when the page has loaded one before, so
   * that the chapter is first drawn with its marks rather than drawn again when they arrive.
   */
  prepare(): void
  /** At mount, once the view exists: start the engine (unless prepared) and the extension watch. */
  start(): void
  /** The editor's context-menu handler: true when the spelling menu opened instead of the browser's. */
  openMenu(view: EditorView, event: MouseEvent): boolean
  closeMenu(): void
  chooseSuggestion(suggestion: string): void
  addMenuWordToDictionary(): void
  dismissForeignNotice(): void
  neverShowForeignNotice(): void
  useForeignPlatform(): void
  /** At unmount: stop watching and release the engine. */
  stop(): void
}

export function useEditorSpelling(options: EditorSpellingOptions): EditorSpelling {
  const load = options.load ?? loadSpellEngine
  const loadNow = options.loadNow ?? loadedSpellEngine
  let engine: EditorSpellEngine | null = null
  let starting = false
  let stopped = false
  const menu = shallowRef<SpellMenu | null>(null)
  const foreignTool = ref<ForeignTool | null>(null)
  let noticeDismissed = false
  let stopForeignWatch = () => {}

  function refresh(): void {
    const view = options.view()
    view?.dispatch(view.state.tr.setMeta(SPELLCHECK_REFRESH, true))
  }

  function teachStoryWords(): void {
    if (!engine) return
    try {
      applyWordFeed(engine, options.customWords())
    } catch (error) {
      // The engine keeps the words it had; the marks simply stay as they were.
      console.warn('spellcheck: story words not applied', error)
    }
  }

  async function startEngine(): Promise<void> {
    if (engine || starting || options.source() !== 'lexicon') return
    starting = true
    try {
      const loaded = await load()
      if (stopped) {
        loaded.free()
        return
      }
      engine = loaded
      teachStoryWords()
      refresh()
    } catch (error) {
      console.warn('spellcheck unavailable', error)
    } finally {
      starting = false
    }
  }

  function watchForeign(): void {
    stopForeignWatch()
    stopForeignWatch = () => {}
    if (options.source() === 'platform' || noticeDismissed || foreignNoticeSilenced()) return
    stopForeignWatch = detectForeignSpellchecker((tool) => { foreignTool.value = tool })
  }

  watch(options.source, (source) => {
    refresh()
    if (source === 'lexicon') void startEngine()
    if (source === 'platform') {
      stopForeignWatch()
      foreignTool.value = null
    } else {
      watchForeign()
    }
  })

  watch(options.customWords, () => {
    if (!engine) return
    teachStoryWords()
    refresh()
  }, { deep: true })

  function openMenu(view: EditorView, event: MouseEvent): boolean {
    if (!options.editable() || options.source() !== 'lexicon' || !engine) return false
    const hit = view.posAtCoords({ left: event.clientX, top: event.clientY })
    const mark = hit && spellMarkAt(view.state, hit.pos)
    if (!mark) return false
    event.preventDefault()
    menu.value = { ...mark, x: event.clientX, y: event.clientY, suggestions: engine.suggest(mark.word, SUGGESTION_LIMIT) }
    return true
  }

  function closeMenu(): void {
    menu.value = null
  }

  function chooseSuggestion(suggestion: string): void {
    const chosen = menu.value
    menu.value = null
    const view = options.view()
    if (!chosen || !view) return
    // The menu closes on any key, but the text could still have moved under it (a save renaming blocks keeps the
    // positions; anything else does not): replace only the word the menu was opened on.
    const { doc } = view.state
    if (chosen.to > doc.content.size || doc.textBetween(chosen.from, chosen.to) !== chosen.word) return
    view.dispatch(view.state.tr.insertText(suggestion, chosen.from, chosen.to))
    view.focus()
  }

  function addMenuWordToDictionary(): void {
    const chosen = menu.value
    menu.value = null
    if (chosen) options.addToDictionary(chosen.word)
  }

  function dismissForeignNotice(): void {
    noticeDismissed = true
    foreignTool.value = null
  }

  return {
    engine: () => (options.source() === 'lexicon' ? engine : null),
    menu,
    foreignTool,
    prepare() {
      if (engine || options.source() !== 'lexicon') return
      try {
        engine = loadNow()
      } catch (error) {
        // The engine then loads as on a first start, after the chapter is painted.
        console.warn('spellcheck: engine not started at once', error)
      }
      teachStoryWords()
    },
    start() {
      void startEngine()
      watchForeign()
    },
    openMenu,
    closeMenu,
    chooseSuggestion,
    addMenuWordToDictionary,
    dismissForeignNotice,
    neverShowForeignNotice() {
      silenceForeignNotice()
      dismissForeignNotice()
    },
    useForeignPlatform() {
      dismissForeignNotice()
      options.usePlatformSpellcheck()
    },
    stop() {
      stopped = true
      stopForeignWatch()
      menu.value = null
      engine?.free()
      engine = null
    },
  }
}
