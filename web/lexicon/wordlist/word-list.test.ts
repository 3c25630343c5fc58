import { describe, expect, it } from 'vitest'
import { readScowlLists } from './scowl.mjs'
import {
  TIER_COMMON,
  TIER_FURTHER,
  TIER_PREFIXED,
  buildWordList,
  categoryOf,
  collectKeys,
  encodeValue,
  formatTsv,
  rankCommonWords,
  toKey,
} from './word-list.mjs'
import { fixtureWordNet } from './fixtures'

const scowl = (files: Record<string, string[]>) =>
  readScowlLists(Object.entries(files).map(([name, words]) => ({ name, text: words.join('\n') + '\n' })))

const noWordNet = fixtureWordNet([])

describe('keys', () => {
  it.each([
    ['Paris', 'paris'],
    ['Señor', 'señor'],
    ["don't", "don't"],
    ['a/c', 'a/c'],
    ['km/h', 'km/h'],
    ['LGBT+', 'lgbt+'],
    ['.22-caliber', '.22-caliber'],
    ['yahoo!', 'yahoo!'],
    ['x'.repeat(33), 'x'.repeat(33)],
    ['ñ'.repeat(16) + 'x', 'ñ'.repeat(16) + 'x'],
    // Keys hold no accents but ñ: accented words are listed as a writer types them without.
    ['café', 'cafe'],
    ['Clichés', 'cliches'],
    ['entrées', 'entrees'],
    ['croûtons', 'croutons'],
    ['Émigrés', 'emigres'],
    ['épées', 'epees'],
    ['Gödel', 'godel'],
    ['smørrebrød', 'smorrebrod'],
    ['piñatas', 'piñatas'],
    ['señorés', 'señores'],
  ])('%s is listed as %s', (word, key) => {
    expect(toKey(word)).toBe(key)
  })

  it.each([
    ['日本', 'letters that have no plain form'],
    ['don’t', 'a typographic apostrophe (the engine folds it before lookups)'],
    ['x'.repeat(34), 'more than 33 bytes'],
    ['ñ'.repeat(17), 'more than 33 bytes in UTF-8, though 17 characters'],
    ['ice cream', 'a space'],
    ['ice_cream', "WordNet's multi-word lemma"],
    ['', 'nothing'],
  ])('%j is left out: %s', (word) => {
    expect(toKey(word)).toBeNull()
  })
})

describe('values', () => {
  it.each([
    [{ rank: 1, category: 0, tier: 1 }, 1025],
    [{ rank: 1682, category: 16, tier: 1 }, 1722433],
    [{ rank: 672, category: 39, tier: 1 }, 688285],
    [{ rank: 0, category: 1, tier: 3 }, 7],
    [{ rank: 333199, category: 45, tier: 2 }, 333199 * 1024 + 45 * 4 + 2],
  ])('%j packs as %d', (fields, value) => {
    expect(encodeValue(fields)).toBe(value)
  })

  it.each([
    { rank: 1, category: 256, tier: 1 },
    { rank: 1, category: 0, tier: 0 },
    { rank: 1, category: 0, tier: 4 },
    { rank: -1, category: 0, tier: 1 },
    { rank: 1.5, category: 0, tier: 1 },
  ])('refuses %j rather than spill into the next field', (fields) => {
    expect(() => encodeValue(fields)).toThrow('out of range')
  })
})

describe('categories', () => {
  const wordnet = fixtureWordNet(
    [
      { lemma: 'run', pos: 'noun', lexFile: 4, tagCount: 9 },
      { lemma: 'run', pos: 'verb', lexFile: 38, tagCount: 150 },
      { lemma: 'runs', pos: 'noun', lexFile: 26, tagCount: 1 },
      { lemma: 'paris', pos: 'noun', lexFile: 15 },
      { lemma: 'nonadsorbent', pos: 'adj', lexFile: 0 },
      { lemma: 'bass', pos: 'noun', lexFile: 13 },
      { lemma: 'bass', pos: 'adj', lexFile: 0 },
    ],
    { verb: ['ran run'] },
  )

  it.each([
    ['run', 39, 'the most tagged reading wins'],
    ['ran', 39, 'an irregular form reads as its base'],
    ['running', 39, 'a regular form reads as its base'],
    ['runs', 39, "the base's verb reading outweighs the word's own rarer noun"],
    ['paris', 16, 'a lemma with one reading'],
    ['nonadsorbent', 1, 'adj.all is file 0, so category 1'],
    ['bass', 14, 'untagged readings tie and the first part of speech (noun) wins'],
    ['the', 0, 'a word WordNet does not list has none'],
  ])('%s has category %d: %s', (word, category) => {
    expect(categoryOf(word, wordnet)).toBe(category)
  })
})

describe('ranks', () => {
  const wordnet = fixtureWordNet(
    [
      { lemma: 'run', pos: 'verb', lexFile: 38, tagCount: 3 },
      { lemma: 'walk', pos: 'verb', lexFile: 38, tagCount: 5 },
      { lemma: 'go', pos: 'verb', lexFile: 38, tagCount: 1 },
      { lemma: 'find', pos: 'verb', lexFile: 40, tagCount: 1 },
      { lemma: 'found', pos: 'verb', lexFile: 41, tagCount: 1 },
      { lemma: 'the', pos: 'noun', lexFile: 1, gloss: 'article; "the the the the the the"' },
    ],
    { verb: ['ran run', 'went go', 'found find'] },
  )
  const levels = new Map([
    ['the', 10], ['run', 10], ['runs', 10], ['ran', 10], ['running', 35], ['walk', 10], ['walked', 10],
    ['go', 20], ['went', 20], ['zebra', 20], ['apple', 20], ['find', 35], ['found', 35], ['founding', 35],
  ])
  const ranks = rankCommonWords(levels, wordnet)

  it('orders by SCOWL level, then usage, then bytes', () => {
    // Level 10: "the" (6 gloss words) and "walk" (5 tags) outweigh "run" (3); level 20: "go" has usage, then
    // "apple" before "zebra" by bytes; level 35: "find" alone.
    expect(['the', 'walk', 'run', 'go', 'apple', 'zebra', 'find'].map((w) => ranks.get(w))).toEqual([1, 2, 3, 4, 5, 6, 7])
  })

  it('gives inflected forms their base word rank, irregular or regular', () => {
    expect(['runs', 'ran', 'running'].map((w) => ranks.get(w))).toEqual([3, 3, 3])
    expect(ranks.get('went')).toBe(ranks.get('go'))
    expect(ranks.get('walked')).toBe(ranks.get('walk'))
  })

  it('places a family at its most common member level ("running" at 35 ranks with "run" at 10)', () => {
    expect(ranks.get('running')).toBe(ranks.get('run'))
  })

  it('follows a form of a form to the end of the chain', () => {
    expect(ranks.get('founding')).toBe(ranks.get('find'))
    expect(ranks.get('found')).toBe(ranks.get('find'))
  })

  it('ranks every word and uses ranks 1 to the number of families without gaps', () => {
    expect([...ranks.keys()].sort()).toEqual([...levels.keys()].sort())
    expect(new Set(ranks.values())).toEqual(new Set([1, 2, 3, 4, 5, 6, 7]))
  })

  it('breaks a loop of forms at its smallest word, whichever word is ranked first', () => {
    const looped = fixtureWordNet(
      [
        { lemma: 'aa', pos: 'noun', lexFile: 1 },
        { lemma: 'bb', pos: 'noun', lexFile: 1 },
      ],
      { noun: ['aa bb', 'bb aa'] },
    )
    for (const order of [['aa', 'bb'], ['bb', 'aa']]) {
      const loopRanks = rankCommonWords(new Map(order.map((w) => [w, 10])), looped)
      expect(loopRanks.get('aa')).toBe(1)
      expect(loopRanks.get('bb')).toBe(1)
    }
  })
})

describe('tiers', () => {
  const wordnet = fixtureWordNet(
    [
      { lemma: 'adsorbent', pos: 'adj', lexFile: 0 },
      { lemma: 'nonadsorbent', pos: 'adj', lexFile: 0 },
      { lemma: 'ultramodern', pos: 'adj', lexFile: 0 },
      { lemma: 'overt', pos: 'adj', lexFile: 0 },
      { lemma: 'overs', pos: 'noun', lexFile: 0 },
      { lemma: 'zymurgy', pos: 'noun', lexFile: 9 },
      { lemma: 'e.g.', pos: 'adv', lexFile: 2 },
      { lemma: 'a/c', pos: 'noun', lexFile: 6 },
      { lemma: 'ice_cream', pos: 'noun', lexFile: 13 },
      { lemma: 'armadillo', pos: 'noun', lexFile: 5 },
      { lemma: 'antifreeze', pos: 'noun', lexFile: 27 },
      { lemma: 'prefer', pos: 'verb', lexFile: 31 },
      { lemma: 'herpes', pos: 'noun', lexFile: 26 },
      { lemma: 'te', pos: 'noun', lexFile: 27 },
    ],
    { noun: ['armadilloes armadillo'] },
  )
  const lists = scowl({
    'english-words.10': ['the', 'modern', 'ability', "ability's", 'overcome', 'freezes'],
    'english-words.35': ['antifreeze', 'cafés', 'cafe'],
    'english-words.50': ['s', 'overt'],
    'english-upper.35': ['Paris', "Paris's"],
    'english-abbreviations.35': ['Mr', 'tech'],
    'english-abbreviations.50': ['OT', 'Ont'],
    'english-upper.50': ['Ni'],
    'english-words.70': ['um'],
    'english-contractions.10': ["don't", "it's"],
    'american-words.35': ['color'],
    'british-words.35': ['colour'],
    'english-words.80': ['zymurgy', 'zyzzyva', 'armadillos', 'antifreezes'],
    'british-words.80': ['adsorbence'],
    'variant_2-words.35': ['colorr'],
    'special-hacker.50': ['grok'],
    'english-words.95': ['overmodern', 'prefered', 'herpes'],
    'english-abbreviations.60': ['PM', 'AL', 'IT'],
    'english-abbreviations.70': ['al'],
    'special-roman-numerals.35': ['ii', 'xiv'],
    'english-words.20': ['café'],
  })
  const keys = collectKeys(lists, wordnet)

  it.each([
    ['the', 'commonLevels', 'a common word'],
    ['paris', 'commonLevels', 'a capitalised word, lowercased'],
    ['mr', 'commonLevels', 'an abbreviation used as a word'],
    ['color', 'commonLevels', 'a US spelling'],
    ["don't", 'shortForms', 'a contraction'],
    ["it's", 'shortForms', "a contraction ending in 's"],
    ['e.g.', 'shortForms', "WordNet's abbreviation with a full stop"],
    ['colour', 'further', 'a British spelling'],
    ['zymurgy', 'further', 'a rare word that WordNet confirms'],
    ['herpes', 'further', "a level-95 word that is WordNet's own lemma"],
    ['armadillos', 'further', 'a rare word that WordNet knows as a form'],
    ['armadilloes', 'further', "WordNet's irregular form"],
    ['a/c', 'further', "WordNet's own lemma"],
    ['adsorbent', 'further', "WordNet's own lemma"],
    ['nonadsorbent', 'prefixed', 'non + an accepted word'],
    ['ultramodern', 'prefixed', 'ultra + a common word'],
    ['overcome', 'commonLevels', 'a common word keeps tier 1 whatever its prefix'],
    ['overt', 'commonLevels', 'a common word keeps tier 1 whatever its prefix'],
    ['overs', 'further', 'a stem shorter than three letters is no derivation'],
    ['um', 'commonLevels', 'a two-letter word of the ordinary word lists'],
    ['ont', 'commonLevels', 'a three-letter abbreviation at any common level'],
    ['antifreezes', 'further', 'a rare form of a common word is no derivation of its own'],
    ['pm', 'shortForms', 'an everyday two-letter abbreviation ("5 PM")'],
    ['al', 'shortForms', 'an everyday two-letter abbreviation ("et al.")'],
    ['ii', 'shortForms', 'a Roman numeral ("World War II")'],
    ['xiv', 'shortForms', 'a Roman numeral'],
    ['cafe', 'commonLevels', 'an accented word and its plain spelling share one key'],
    ['cafes', 'commonLevels', 'the plain spelling of a word listed only with its accent'],
  ])('%s goes to %s: %s', (key, set) => {
    const found = Object.entries(keys).filter(([, members]) => (members as Map<string, number> | Set<string>).has(key))
    expect(found.map(([name]) => name)).toEqual([set])
  })

  it.each([
    ["ability's", 'possessives: the engine accepts any known word + \'s'],
    ["paris's", 'possessives of names'],
    ['zyzzyva', 'a rare word WordNet does not know'],
    ['adsorbence', 'a rare variant WordNet does not know'],
    ['colorr', 'a spelling list that is not used'],
    ['grok', 'a special list that is not used'],
    ['ice_cream', 'multi-word lemmas'],
    ['overmodern', 'a rare unconfirmed word, even when it looks like a derivation'],
    ['prefered', 'a level-95 word that only a suffix rule ties to WordNet ("prefer" + "ed")'],
    ['ot', 'a two-letter abbreviation above the commonest levels, a typo of "to" once lowercased'],
    ['ni', 'a two-letter capitalised word above the commonest levels'],
    ['te', "a two-letter lemma of WordNet's alone"],
    ['it', 'a two-letter abbreviation outside the everyday ones ("IT")'],
  ])('%s is left out: %s', (key) => {
    expect(Object.values(keys).some((members) => (members as Set<string>).has(key))).toBe(false)
  })

  it('writes each tier into the values and ranks only the common words', () => {
    const entries = new Map(buildWordList({ scowl: lists, wordnet }).map((e) => [e.key, e]))
    expect(entries.get('ability')).toMatchObject({ tier: TIER_COMMON, rank: 1 })
    expect(entries.get("don't")).toMatchObject({ tier: TIER_COMMON, rank: 0 })
    expect(entries.get('colour')).toMatchObject({ tier: TIER_FURTHER, rank: 0 })
    expect(entries.get('nonadsorbent')).toMatchObject({ tier: TIER_PREFIXED, rank: 0, category: 1 })
    expect(entries.get('pm')).toMatchObject({ tier: TIER_COMMON, rank: 0 })
    expect(entries.get('ii')).toMatchObject({ tier: TIER_COMMON, rank: 0 })
  })

  it('lists an accented word and its plain spelling at the more common level of the two', () => {
    expect(keys.commonLevels.get('cafe')).toBe(20)
  })
})

describe('output', () => {
  const wordnet = fixtureWordNet([{ lemma: 'apple', pos: 'noun', lexFile: 13 }])
  const lists = scowl({
    'english-words.10': ['zoo', 'apple', 'a', 'Apple', 'aa', 'b'],
    'english-upper.10': ['Señor', 'Zulu', 'A.D.', "O'Neil"],
    'american-words.10': ['apple'],
  })
  const entries = buildWordList({ scowl: lists, wordnet })

  it('sorts keys by their UTF-8 bytes, each once', () => {
    const keys = entries.map((e) => e.key)
    expect(keys).toEqual(["a", "a.d.", "aa", "apple", "b", "o'neil", "señor", "zoo", "zulu"])
    const byBytes = [...keys].sort((x, y) => Buffer.compare(Buffer.from(x), Buffer.from(y)))
    expect(keys).toEqual(byBytes)
  })

  it('orders ñ after every ASCII letter, as its bytes do', () => {
    const words = ['señor', 'senor', 'sezor', 'seo', 'se-']
    const entriesOf = buildWordList({ scowl: scowl({ 'english-words.10': words }), wordnet: noWordNet })
    expect(entriesOf.map((e) => e.key)).toEqual(['se-', 'senor', 'seo', 'sezor', 'señor'])
  })

  it('writes one key<TAB>value line per entry', () => {
    expect(formatTsv([{ key: 'the', rank: 1, category: 0, tier: 1 }, { key: 'zoo', rank: 2, category: 6, tier: 2 }])).toBe(
      'the\t1025\nzoo\t2074\n',
    )
  })
})
