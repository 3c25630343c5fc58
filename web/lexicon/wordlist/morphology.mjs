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

// One-letter "bases" are letters, not words: "as" is not the plural of "a", nor "is" of "i".
const MIN_BASE_LENGTH = 2

function hasReading(wordnet, lemma, pos) {
  return wordnet.readings.get(lemma)?.some((reading) => reading.pos === pos) ?? false
}

function stemsFor(word, suffix, replacement) {
  const stem = word.slice(0, word.length - suffix.length)
  const stems = [stem + replacement]
  const last = stem.at(-1)
  const doubledConsonant = stem.length > 2 && last === stem.at(-2) && !'aeiou'.includes(last)
  if (replacement === '' && DOUBLING_SUFFIXES.has(suffix) && doubledConsonant) {
    stems.push(stem.slice(0, -1))
  }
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
