// Finds the base words an inflected form comes from: WordNet's irregular forms first, then its regular
// suffix rules ("runs" -> "run", "cities" -> "city", "bigger" -> "big"). A base only counts when
// WordNet lists it in the part of speech whose rule produced it, which keeps "thing" from being "th" + "ing".

/** Suffix -> replacement rules per part of speech, as WordNet's own morphology applies them. */
const DETACHMENTS = {
  noun: [['s', ''], ['ses', 's'], ['xes', 'x'], ['zes', 'z'], ['ches', 'ch'], ['shes', 'sh'], ['men', 'man'], ['ies', 'y']],
  verb: [['s', ''], ['ies', 'y'], ['es', 'e'], ['es', ''], ['ed', 'e'], ['ed', ''], ['ing', 'e'], ['ing', '']],
  adj: [['er', ''], ['est', ''], ['er', 'e'], ['est', 'e']],
}

// Suffixes before which a final consonant doubles ("running", "fitted", "bigger").
const DOUBLING_SUFFIXES = new Set(['ed', 'ing', 'er', 'est'])

// English spelling takes "-es", never a bare "-s", after a hissing sound: "boxes", "wishes", "buses"
// ("-ch" takes both: "churches", "stomachs"). A bare "-es" follows these and "o" ("goes", "echoes").
const HISSING_ENDING = /(s|x|z|sh)$/
const BARE_ES_ENDING = /(s|x|z|ch|sh|o)$/

// One-letter "bases" are letters, not words: "as" is not the plural of "a", nor "is" of "i".
const MIN_BASE_LENGTH = 2

const isVowel = (letter) => 'aeiou'.includes(letter)

/**
 * Whether a base ends in a consonant, one vowel and a consonant that a suffix may double: "stop", "quit",
 * "visit"; not "rain", "fix", "play" or "stay". ("qu" counts as a consonant.)
 */
export function endsInDoublableConsonant(base) {
  if (base.length < 3) return false
  const [x, y, z] = base.slice(-3)
  const xIsConsonant = !isVowel(x) || (x === 'u' && base.at(-4) === 'q')
  return xIsConsonant && isVowel(y) && !isVowel(z) && !'wxy'.includes(z)
}

/** Whether a base of one syllable must double its last consonant before a vowel suffix: "brim" -> "brimming". */
export function mustDouble(base) {
  if (!endsInDoublableConsonant(base)) return false
  const syllables = base.match(/[aeiouy]+/g)?.length ?? 0
  return syllables === 1
}

function hasReading(wordnet, lemma, pos) {
  return wordnet.readings.get(lemma)?.some((reading) => reading.pos === pos) ?? false
}

/**
 * The stems a suffix rule leaves, spelled as the base would be: "briming" is no form of "brim" (that is
 * "brimming"), "attachs" none of "attach", and "stopping" is one of "stop".
 */
function stemsFor(word, suffix, replacement) {
  const stem = word.slice(0, word.length - suffix.length)
  if (replacement === '' && suffix === 's' && HISSING_ENDING.test(stem)) return []
  if (replacement === '' && suffix === 'es' && !BARE_ES_ENDING.test(stem)) return []
  // A restored "e" needs a stem of its own: "dyed" is "dye" + "d", but "bed" is no form of "be".
  if (replacement === 'e' && stem.length < MIN_BASE_LENGTH) return []
  if (replacement !== '' || !DOUBLING_SUFFIXES.has(suffix)) return [stem + replacement]
  const last = stem.at(-1)
  const undoubled = stem.slice(0, -1)
  const doubled = stem.length > 2 && last === stem.at(-2) && !isVowel(last)
  const stems = mustDouble(stem) ? [] : [stem]
  if (doubled && endsInDoublableConsonant(undoubled)) stems.push(undoubled)
  return stems
}

/**
 * The base forms of `word`, most trusted first: irregular forms, then suffix rules in the order noun,
 * verb, adjective. The word itself is never its own base.
 * @param {string} word lowercase
 * @param {import('./wordnet.mjs').WordNet} wordnet
 * @returns {import('./wordnet.mjs').BaseForm[]}
 */
export function inflectionBases(word, wordnet) {
  let cache = basesCache.get(wordnet)
  if (!cache) basesCache.set(wordnet, (cache = new Map()))
  let bases = cache.get(word)
  if (!bases) cache.set(word, (bases = findBases(word, wordnet)))
  return bases
}

// The word list asks for the same word's bases several times (tiers, ranks, categories).
const basesCache = new WeakMap()

function findBases(word, wordnet) {
  const bases = []
  const add = (lemma, pos) => {
    if (lemma === word || [...lemma].length < MIN_BASE_LENGTH) return
    if (!bases.some((base) => base.lemma === lemma && base.pos === pos)) bases.push({ lemma, pos })
  }
  for (const { lemma, pos } of wordnet.exceptions.get(word) ?? []) add(lemma, pos)
  for (const [pos, rules] of Object.entries(DETACHMENTS)) {
    for (const [suffix, replacement] of rules) {
      if (!word.endsWith(suffix) || word.length <= suffix.length) continue
      for (const stem of stemsFor(word, suffix, replacement)) {
        if (hasReading(wordnet, stem, pos)) add(stem, pos)
      }
    }
  }
  return bases
}
