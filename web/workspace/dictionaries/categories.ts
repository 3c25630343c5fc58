// What a dictionary word denotes: the WordNet 3.0 lexicographer files (stored as file number + 1) with this app's own
// labels, the ones offered per part of speech, and the labels of parts of speech and of generated word forms.
import type { PartOfSpeech } from '@library/model'

/** The lexnames list in its published order; index = file number. */
export const LEXICOGRAPHER_FILES = [
  'adj.all', 'adj.pert', 'adv.all', 'noun.Tops', 'noun.act', 'noun.animal', 'noun.artifact', 'noun.attribute',
  'noun.body', 'noun.cognition', 'noun.communication', 'noun.event', 'noun.feeling', 'noun.food', 'noun.group',
  'noun.location', 'noun.motive', 'noun.object', 'noun.person', 'noun.phenomenon', 'noun.plant', 'noun.possession',
  'noun.process', 'noun.quantity', 'noun.relation', 'noun.shape', 'noun.state', 'noun.substance', 'noun.time',
  'verb.body', 'verb.change', 'verb.cognition', 'verb.communication', 'verb.competition', 'verb.consumption',
  'verb.contact', 'verb.creation', 'verb.emotion', 'verb.motion', 'verb.perception', 'verb.possession', 'verb.social',
  'verb.stative', 'verb.weather', 'adj.ppl',
] as const

/** Category value (file number + 1) → label; the three files without one are never offered. */
export const CATEGORY_LABELS: Readonly<Record<number, string>> = {
  1: 'Descriptive', 2: 'Relational', 3: 'Adverb', 5: 'Action or deed', 6: 'Creature', 7: 'Object or artifact',
  8: 'Quality', 9: 'Body', 10: 'Idea or knowledge', 11: 'Language or speech', 12: 'Event', 13: 'Feeling',
  14: 'Food or drink', 15: 'Group or people', 16: 'Place', 18: 'Natural object', 19: 'Person', 20: 'Phenomenon',
  21: 'Plant', 22: 'Possession', 23: 'Process', 24: 'Amount or measure', 26: 'Shape', 27: 'State or condition',
  28: 'Substance or material', 29: 'Time', 30: 'Bodily', 31: 'Change', 32: 'Thinking', 33: 'Speech',
  34: 'Fighting or competing', 35: 'Eating or using', 36: 'Physical action', 37: 'Making', 38: 'Feeling',
  39: 'Movement', 40: 'Perceiving', 41: 'Having or giving', 42: 'Social', 43: 'Being', 44: 'Weather', 45: 'Participial',
}

/** The categories offered for each part of speech, in display order. */
export const CATEGORIES_BY_POS: Readonly<Record<PartOfSpeech, readonly number[]>> = {
  name: [19, 16, 15, 6, 7, 12, 29, 10],
  noun: [19, 16, 6, 21, 7, 28, 14, 15, 5, 12, 8, 10, 11, 13, 20, 22, 23, 24, 26, 27, 29, 9, 18],
  verb: [39, 33, 36, 31, 37, 32, 40, 38, 42, 34, 41, 35, 30, 43, 44],
  adjective: [1, 2, 45],
  adverb: [3],
}

export const PART_OF_SPEECH_LABELS: Readonly<Record<PartOfSpeech, string>> = {
  name: 'Name', noun: 'Noun', verb: 'Verb', adjective: 'Adjective', adverb: 'Adverb',
}

export const FORM_KIND_LABELS: Readonly<Record<string, string>> = {
  'plural': 'Plural',
  'third-singular': 'He / she / it …',
  'present-participle': '-ing',
  'past': 'Past',
  'comparative': 'More (-er)',
  'superlative': 'Most (-est)',
  'adverb': 'As an adverb',
}
const OTHER_FORM_LABEL = 'Form'
const REPEATED_KIND_SUFFIX = ' (also accepted)'

export function categoryTitle(value: number): string {
  return CATEGORY_LABELS[value] ?? LEXICOGRAPHER_FILES[value - 1] ?? String(value)
}

export function categoryOptions(pos: PartOfSpeech): { value: number, title: string }[] {
  return CATEGORIES_BY_POS[pos].map((value) => ({ value, title: categoryTitle(value) }))
}

/** Labels for generated forms; the second form of one kind says that it is accepted too. */
export function labelForms(forms: readonly { kind: string, form: string }[]): { label: string, text: string }[] {
  const seen = new Set<string>()
  return forms.map(({ kind, form }) => {
    const label = FORM_KIND_LABELS[kind] ?? OTHER_FORM_LABEL
    const repeated = seen.has(kind)
    seen.add(kind)
    return { label: repeated ? `${label}${REPEATED_KIND_SUFFIX}` : label, text: form }
  })
}
