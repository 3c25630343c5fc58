// Assembles the spelling engine's word list from SCOWL and WordNet: which words it holds, in which
// tier, with which frequency rank and semantic category, and the sorted `key<TAB>value` text that the
// word-list writer turns into the transducer file.

import { inflectionBases } from './morphology.mjs'
import { CONTRACTIONS, CORE_SPELLINGS, ROMAN_NUMERALS, VARIANT_SPELLINGS, WORD_KINDS } from './scowl.mjs'

/** Common vocabulary: SCOWL's levels up to this one (SCOWL's "large" size). */
export const COMMON_MAX_LEVEL = 70

/**
 * Rare words: SCOWL's next level, when WordNet confirms them. Level 95 is left to WordNet's own lemmas:
 * its misspelling-like entries ("prefered") would pass WordNet's permissive suffix rules.
 */
export const RARE_MAX_LEVEL = 80

/** Tier 1 is accepted and ranked; tier 2 accepted, unranked; tier 3 only suggested, never accepted. */
export const TIER_COMMON = 1
export const TIER_FURTHER = 2
export const TIER_PREFIXED = 3

/**
 * Productive prefixes whose rare derivations ("nonadsorbent", "antiprotozoal") are kept for suggestions
 * but not accepted: such a coinage is as likely a slip as a word, so the author confirms it.
 */
export const DERIVATION_PREFIXES = ['non', 'over', 'anti', 'semi', 'super', 'pseudo', 'hyper', 'mega', 'ultra']

// A derivation's stem is a word of its own: "overs" is not "over" + "s".
const MIN_DERIVATION_STEM = 3

/**
 * Lowercased, two-letter abbreviations, symbols and names read as common typos ("OT" -> "ot", "Ni" ->
 * "ni"): besides SCOWL's common lowercase words ("ox", "um"), only its commonest capitalised ones are
 * listed ("Mr", "TV", "km" are at most at this level), and none of WordNet's own (mostly chemical
 * symbols and codes).
 */
export const SHORT_ABBREVIATION_MAX_LEVEL = 40

/**
 * Two-letter abbreviations of everyday prose that SCOWL lists above that level ("586 BC", "5 PM", "the UK",
 * "et al."), spelled as SCOWL spells them. They join the short forms, unranked, so that they never outrank
 * a word among suggestions.
 */
export const EVERYDAY_SHORT_ABBREVIATIONS = new Set(['BC', 'CE', 'PM', 'UK', 'EU', 'BA', 'MP', 'NB', 'al', 'ca', 'cf'])
const SHORT_KEY_LENGTH = 2

export const MAX_KEY_BYTES = 33

// Lowercase letters, digits, ñ and the six symbols that occur inside listed words.
const KEY_CHARACTERS = /^[a-z0-9ñ!'+\-./]+$/u

/**
 * @typedef {{ key: string, rank: number, category: number, tier: number }} WordListEntry
 */

/**
 * The key a word is listed under, or null when it cannot be one (a space, too long). Keys hold no accents
 * but ñ, so an accented word is listed in the plain letters a writer types without them: "cafés" as
 * "cafes", "croûton" as "crouton".
 */
export function toKey(word) {
  const lower = word.toLowerCase()
  const key = KEY_CHARACTERS.test(lower) ? lower : plainLetters(lower)
  return KEY_CHARACTERS.test(key) && Buffer.byteLength(key) <= MAX_KEY_BYTES ? key : null
}

function plainLetters(text) {
  return [...text]
    .map((c) => (c === 'ñ' ? c : c.normalize('NFD').replace(/\p{M}/gu, '')))
    .join('')
    .replaceAll('ø', 'o')
}

/** `LexiconValue`: rank × 1,024 + category × 4 + tier. */
export function encodeValue({ rank, category, tier }) {
  if (!Number.isSafeInteger(rank) || rank < 0) throw new Error(`rank out of range: ${rank}`)
  if (!Number.isInteger(category) || category < 0 || category > 255) throw new Error(`category out of range: ${category}`)
  if (tier < 1 || tier > 3) throw new Error(`tier out of range: ${tier}`)
  return rank * 1024 + category * 4 + tier
}

function tagCount(word, wordnet) {
  return (wordnet.readings.get(word) ?? []).reduce((sum, reading) => sum + reading.tagCount, 0)
}

/**
 * The category of a word: that of its most used reading, among its own WordNet entries and those of
 * the base words it is a form of ("ran" is a form of the verb "run": verb.motion). 0 when WordNet has none.
 * @param {string} key
 * @param {import('./wordnet.mjs').WordNet} wordnet
 */
export function categoryOf(key, wordnet) {
  const readings = [...(wordnet.readings.get(key) ?? [])]
  for (const base of inflectionBases(key, wordnet)) {
    const reading = wordnet.readings.get(base.lemma)?.find((candidate) => candidate.pos === base.pos)
    if (reading) readings.push(reading)
  }
  let best = null
  for (const reading of readings) {
    if (!best || reading.tagCount > best.tagCount) best = reading
  }
  return best?.category ?? 0
}

/**
 * Frequency ranks of the common words, 1 = most frequent. A word's family is its base word with all
 * the forms that lead to it; families are ordered by their most common SCOWL level, then by usage (how
 * often WordNet's tagged texts use the base plus how often its gloss examples use every member), then by bytes.
 * Every member takes its family's rank, so "ran" and "running" rank with "run".
 * @param {Map<string, number>} levels common word -> SCOWL level
 * @param {import('./wordnet.mjs').WordNet} wordnet
 * @returns {Map<string, number>}
 */
export function rankCommonWords(levels, wordnet) {
  const baseOf = new Map()
  for (const word of levels.keys()) {
    const base = inflectionBases(word, wordnet).find((candidate) => levels.has(candidate.lemma))
    if (base) baseOf.set(word, base.lemma)
  }
  // A form of a form ("founding" of "found", itself a form of "find") follows the chain to its end;
  // a chain that loops back stops before repeating, at the byte-smallest word of the loop.
  const rootOf = (word) => {
    const chain = [word]
    for (let next = baseOf.get(word); next !== undefined; next = baseOf.get(next)) {
      const loopStart = chain.indexOf(next)
      if (loopStart >= 0) return chain.slice(loopStart).sort(compareKeys)[0]
      chain.push(next)
    }
    return chain.at(-1)
  }

  const families = new Map()
  const rootOfWord = new Map()
  for (const [word, level] of levels) {
    const root = rootOf(word)
    rootOfWord.set(word, root)
    const family = families.get(root) ?? { root, level, usage: tagCount(root, wordnet) }
    family.level = Math.min(family.level, level)
    family.usage += wordnet.glossCounts.get(word) ?? 0
    families.set(root, family)
  }
  const ordered = [...families.values()].sort(
    (a, b) => a.level - b.level || b.usage - a.usage || compareKeys(a.root, b.root),
  )
  const familyRank = new Map(ordered.map((family, index) => [family.root, index + 1]))
  return new Map([...rootOfWord].map(([word, root]) => [word, familyRank.get(root)]))
}

/** Whether a SCOWL list can add words; the others need not even be read. */
export function usesScowlList({ spelling, kind, level }) {
  const spellingUsed = CORE_SPELLINGS.has(spelling) || VARIANT_SPELLINGS.has(spelling) || kind === ROMAN_NUMERALS
  return spellingUsed && level <= RARE_MAX_LEVEL
}

/** Whether a key is a prefix derivation of another accepted word ("nonadsorbent" of "adsorbent"). */
export function isPrefixDerivation(key, acceptedKeys) {
  return DERIVATION_PREFIXES.some((prefix) => {
    if (!key.startsWith(prefix)) return false
    const stem = key.slice(prefix.length)
    return [...stem].length >= MIN_DERIVATION_STEM && acceptedKeys.has(stem)
  })
}

/**
 * Sorts the keys of the given SCOWL and WordNet words into the three tiers:
 * - common words: SCOWL's words, names and abbreviations up to `COMMON_MAX_LEVEL` in the core
 *   spellings (tier 1, ranked);
 * - short forms: SCOWL's contractions up to that level, its everyday two-letter abbreviations and Roman
 *   numerals, and WordNet's abbreviations with a full stop, "e.g." (tier 1, unranked);
 * - further words: variant spellings up to that level, rare SCOWL words up to `RARE_MAX_LEVEL` that
 *   WordNet confirms (as a lemma or a form of one), WordNet's own lemmas and irregular forms (tier 2,
 *   unranked), except their prefix derivations (tier 3) that are not forms of a common word.
 * @param {import('./scowl.mjs').ScowlEntry[]} scowl
 * @param {import('./wordnet.mjs').WordNet} wordnet
 */
export function collectKeys(scowl, wordnet) {
  const commonLevels = new Map()
  const shortForms = new Set()
  const further = new Set()
  const knownToWordNet = (key) => wordnet.readings.has(key) || inflectionBases(key, wordnet).length > 0

  const isShort = (key) => [...key].length <= SHORT_KEY_LENGTH

  for (const entry of scowl) {
    const { word, spelling, kind, level } = entry
    if (!usesScowlList(entry)) continue
    const key = toKey(word)
    if (key === null) continue
    if (kind === ROMAN_NUMERALS || (kind === 'abbreviations' && EVERYDAY_SHORT_ABBREVIATIONS.has(word))) {
      if (level <= COMMON_MAX_LEVEL) shortForms.add(key)
      continue
    }
    if (isShort(key) && level > (kind === 'words' ? COMMON_MAX_LEVEL : SHORT_ABBREVIATION_MAX_LEVEL)) continue
    const core = CORE_SPELLINGS.has(spelling)
    if (level <= COMMON_MAX_LEVEL) {
      if (core && WORD_KINDS.has(kind)) commonLevels.set(key, Math.min(level, commonLevels.get(key) ?? level))
      else if (core && kind === CONTRACTIONS) shortForms.add(key)
      else further.add(key)
    } else if (knownToWordNet(key)) {
      further.add(key)
    }
  }
  for (const word of [...wordnet.readings.keys(), ...wordnet.exceptions.keys()]) {
    const key = toKey(word)
    if (key === null || isShort(key)) continue
    if (key.endsWith('.')) shortForms.add(key)
    else further.add(key)
  }

  for (const key of commonLevels.keys()) {
    shortForms.delete(key)
    further.delete(key)
  }
  for (const key of shortForms) further.delete(key)
  const accepted = new Set([...commonLevels.keys(), ...shortForms, ...further])
  // A rare form of a common word ("antifreezes") is as good as the word itself.
  const formOfCommonWord = (key) => inflectionBases(key, wordnet).some((base) => commonLevels.has(base.lemma))
  const prefixed = new Set([...further].filter((key) => isPrefixDerivation(key, accepted) && !formOfCommonWord(key)))
  for (const key of prefixed) further.delete(key)
  return { commonLevels, shortForms, further, prefixed }
}

/** Byte order of UTF-8 keys; keys hold no character above U+FFFF, so code-unit order is the same. */
export function compareKeys(a, b) {
  return a < b ? -1 : a > b ? 1 : 0
}

/**
 * The whole word list, sorted by key bytes.
 * @param {{ scowl: import('./scowl.mjs').ScowlEntry[], wordnet: import('./wordnet.mjs').WordNet }} sources
 * @returns {WordListEntry[]}
 */
export function buildWordList({ scowl, wordnet }) {
  const { commonLevels, shortForms, further, prefixed } = collectKeys(scowl, wordnet)
  const ranks = rankCommonWords(commonLevels, wordnet)
  const entry = (key, tier) => ({ key, rank: ranks.get(key) ?? 0, category: categoryOf(key, wordnet), tier })
  return [
    ...[...commonLevels.keys()].map((key) => entry(key, TIER_COMMON)),
    ...[...shortForms].map((key) => entry(key, TIER_COMMON)),
    ...[...further].map((key) => entry(key, TIER_FURTHER)),
    ...[...prefixed].map((key) => entry(key, TIER_PREFIXED)),
  ].sort((a, b) => compareKeys(a.key, b.key))
}

/** The `key<TAB>value` lines the word-list writer reads. */
export function formatTsv(entries) {
  return entries.map((entry) => `${entry.key}\t${encodeValue(entry)}\n`).join('')
}
