// The spelling engine as the editor uses it. The loader fetches the module and the word list once per page and
// keeps a failure for the page too, so every editor after the first starts at once (or fails at once).
import { createLexicon, createLoadedLexicon } from '@lexicon'
import type { WordFeed } from '@library/model/dictionary'
import type { SpellEngine } from '@workspace/editor/spellcheck'

/** What the editor asks of an engine: the marks, the suggestions menu, the story's words, release. */
export interface EditorSpellEngine extends SpellEngine {
  suggest(word: string, limit: number): string[]
  setCustomWords(words: string[], categories?: Uint8Array): void
  free(): void
}

/** Suggestions offered in the spelling menu. */
export const SUGGESTION_LIMIT = 5

/** A new engine of its own (custom words are per engine); the downloads are shared with every other one. */
export function loadSpellEngine(): Promise<EditorSpellEngine> {
  return createLexicon()
}

/** A new engine at once when an earlier one has loaded the downloads; null until one has. */
export function loadedSpellEngine(): EditorSpellEngine | null {
  return createLoadedLexicon()
}

/**
 * Teaches an engine the words of the story's dictionaries, replacing what it knew before; null teaches none.
 * The categories go in as one byte each, as the dictionaries keep them.
 */
export function applyWordFeed(engine: Pick<EditorSpellEngine, 'setCustomWords'>, feed: WordFeed | null): void {
  if (feed) engine.setCustomWords(feed.words, Uint8Array.from(feed.categories))
  else engine.setCustomWords([])
}
