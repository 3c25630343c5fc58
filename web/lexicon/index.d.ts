// Types of the spelling engine's loader (index.js), imported by the front end as `@lexicon`.
import type { InitInput, Lexicon } from './binding.js'

export type { InitInput, Lexicon }

export declare const DICTIONARY_URL: '/lexicon.fst'

export interface CreateLexiconOptions {
  /** Module source for the initialiser; only the page's first loader call's option counts. */
  wasm?: InitInput
  /** Word-list bytes already at hand; nothing is fetched or cached for them. */
  dictionary?: Uint8Array
}

export type WordFormKind =
  | 'plural'
  | 'third-singular'
  | 'present-participle'
  | 'past'
  | 'comparative'
  | 'superlative'
  | 'adverb'

export interface WordFormDetail {
  kind: WordFormKind
  form: string
}

export function createLexicon(options?: CreateLexiconOptions): Promise<Lexicon>
/** A new engine at once when an earlier `createLexicon` has loaded the module and the page's word list; null before. */
export function createLoadedLexicon(): Lexicon | null
export function generateWordForms(word: string, partOfSpeech: string, options?: { wasm?: InitInput }): Promise<string[]>
export function generateDetailedForms(
  word: string,
  partOfSpeech: string,
  options?: { wasm?: InitInput },
): Promise<WordFormDetail[]>
export function resetLexiconCache(): Promise<void>
