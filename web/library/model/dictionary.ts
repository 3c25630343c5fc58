// Story dictionaries: the author's own words, their validator and the word feed handed to the spelling engine.
import { isSealed, type SealedEnvelope } from './envelope'

export const MAX_DICTIONARY_ENTRIES = 10_000
export const MAX_DISMISSED_WORDS = 10_000
export const MAX_FORMS = 12
export const MAX_WORD_LENGTH = 64
export const MAX_NOTE_LENGTH = 500
export const MAX_DICTIONARY_NAME_LENGTH = 100
export const LOCAL_DICTIONARY_ID = 'local'

export const PARTS_OF_SPEECH = ['name', 'noun', 'verb', 'adjective', 'adverb'] as const
export type PartOfSpeech = typeof PARTS_OF_SPEECH[number]

export interface DictionaryEntry {
  word: string
  pos: PartOfSpeech
  forms: string[]
  generated: boolean
  category?: number
  note?: string
}

export interface DictionaryData {
  entries: DictionaryEntry[]
  /** Lower-cased words the author declared not to be words. */
  dismissed: string[]
}

export interface DictionaryRecord {
  id: string
  name: string
  data: DictionaryData | SealedEnvelope
  /** Key wraps of an encrypted dictionary; null or absent otherwise. */
  encryption?: Record<string, unknown> | null
  save_counter: number
  created_at: number | string
  updated_at: number | string
}

/** What the spelling engine's `setCustomWords` takes: two lists of equal length. */
export interface WordFeed { words: string[], categories: number[] }

// Exactly the white space a dictionary word may not hold.
const WHITE_SPACE = /[\t\n\v\f\r \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]/
const ONLY_WHITE_SPACE = new RegExp(`^${WHITE_SPACE.source}*$`)

export function isDictionaryWord(value: unknown): value is string {
  return typeof value === 'string' && value.length >= 1 && value.length <= MAX_WORD_LENGTH && !WHITE_SPACE.test(value)
}

export function isPartOfSpeech(value: unknown): value is PartOfSpeech {
  return typeof value === 'string' && (PARTS_OF_SPEECH as readonly string[]).includes(value)
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null
}

function isCategory(value: unknown): value is number {
  return Number.isInteger(value) && (value as number) >= 1 && (value as number) <= 255
}

function readEntry(element: Record<string, unknown>): DictionaryEntry {
  const entry: DictionaryEntry = {
    word: element.word as string,
    pos: element.pos as PartOfSpeech,
    forms: Array.isArray(element.forms) ? element.forms.filter(isDictionaryWord).slice(0, MAX_FORMS) : [],
    generated: element.generated === true,
  }
  if (isCategory(element.category)) entry.category = element.category
  const note = element.note
  if (typeof note === 'string' && !ONLY_WHITE_SPACE.test(note)) entry.note = note.slice(0, MAX_NOTE_LENGTH)
  return entry
}

/**
 * Validates and normalises dictionary data; never throws. A document over the limits (counted as given) is refused
 * whole; a bad entry or word inside is dropped, and the first entry for a word (case-insensitively) wins.
 */
export function parseDictionaryData(value: unknown): DictionaryData | null {
  if (!isObject(value)) return null
  const { entries, dismissed } = value
  if (!Array.isArray(entries) || !Array.isArray(dismissed)) return null
  if (entries.length > MAX_DICTIONARY_ENTRIES || dismissed.length > MAX_DISMISSED_WORDS) return null

  const seen = new Set<string>()
  const kept: DictionaryEntry[] = []
  for (const element of entries) {
    if (!isObject(element) || !isDictionaryWord(element.word) || !isPartOfSpeech(element.pos)) continue
    const lower = element.word.toLowerCase()
    if (seen.has(lower)) continue
    seen.add(lower)
    kept.push(readEntry(element))
  }
  const words = new Set(dismissed.filter(isDictionaryWord).map((word) => word.toLowerCase()))
  return { entries: kept, dismissed: [...words] }
}

/** True for a sealed envelope (not opened here) or for valid plain data. */
export function isDictionaryPayload(value: unknown): boolean {
  return isSealed(value) || parseDictionaryData(value) !== null
}

export function normalizeDictionaryName(value: unknown): string | null {
  if (typeof value !== 'string') return null
  const name = value.trim()
  return name === '' || name.length > MAX_DICTIONARY_NAME_LENGTH ? null : name
}

/**
 * Every word and form of the story's dictionaries once (case-insensitively), with its entry's category or 0. The
 * first spelling met decides both the text handed on and the category; dismissed words play no part.
 */
export function dictionaryWordFeed(datas: DictionaryData[]): WordFeed {
  const feed: WordFeed = { words: [], categories: [] }
  const seen = new Set<string>()
  for (const data of datas) {
    for (const entry of data.entries) {
      for (const text of [entry.word, ...entry.forms]) {
        const lower = text.toLowerCase()
        if (seen.has(lower)) continue
        seen.add(lower)
        feed.words.push(text)
        feed.categories.push(entry.category ?? 0)
      }
    }
  }
  return feed
}
