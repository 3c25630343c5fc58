// Turning one word into a dictionary entry: the first guesses of the add dialog and the entry it sends.
import { isDictionaryWord, type DictionaryEntry, type PartOfSpeech } from '@library/model'
import { CATEGORIES_BY_POS } from './categories'

/** Forms are offered for these even before any has been generated. */
export const INFLECTED_PARTS_OF_SPEECH: readonly PartOfSpeech[] = ['noun', 'verb', 'adjective']

/** A capital first letter suggests a proper name. */
export function guessPartOfSpeech(word: string): PartOfSpeech {
  const first = [...word][0] ?? ''
  return first !== first.toLowerCase() ? 'name' : 'noun'
}

/** A name starts as a person; other words start without a category. */
export function initialCategory(pos: PartOfSpeech): number | null {
  return pos === 'name' ? CATEGORIES_BY_POS.name[0]! : null
}

/** The category survives a change of part of speech only when the new one offers it too. */
export function categoryAfterChange(pos: PartOfSpeech, category: number | null): number | null {
  return category !== null && CATEGORIES_BY_POS[pos].includes(category) ? category : null
}

export interface AddWordFields {
  word: string
  pos: PartOfSpeech
  forms: readonly string[]
  generated: boolean
  category: number | null
  note: string
}

/** The entry as the dialog sends it: forms trimmed, without blanks, spaces or repeats; category and note only when set. */
export function buildEntry(fields: AddWordFields): DictionaryEntry {
  const forms = [...new Set(fields.forms.map((form) => form.trim()).filter(isDictionaryWord))]
  const entry: DictionaryEntry = { word: fields.word, pos: fields.pos, forms, generated: fields.generated }
  if (fields.category !== null) entry.category = fields.category
  const note = fields.note.trim()
  if (note !== '') entry.note = note
  return entry
}
