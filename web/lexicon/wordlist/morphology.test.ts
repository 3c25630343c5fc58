import { describe, expect, it } from 'vitest'
import { endsInDoublableConsonant, inflectionBases, mustDouble } from './morphology.mjs'
import { fixtureWordNet } from './fixtures'

const wordnet = fixtureWordNet(
  [
    { lemma: 'run', pos: 'noun', lexFile: 4 },
    { lemma: 'run', pos: 'verb', lexFile: 38 },
    { lemma: 'city', pos: 'noun', lexFile: 15 },
    { lemma: 'church', pos: 'noun', lexFile: 6 },
    { lemma: 'big', pos: 'adj', lexFile: 0 },
    { lemma: 'large', pos: 'adj', lexFile: 0 },
    { lemma: 'make', pos: 'verb', lexFile: 36 },
    { lemma: 'fall', pos: 'verb', lexFile: 38 },
    { lemma: 'go', pos: 'verb', lexFile: 38 },
    { lemma: 'man', pos: 'noun', lexFile: 18 },
    { lemma: 'a', pos: 'noun', lexFile: 23 },
    { lemma: 'th', pos: 'noun', lexFile: 10 },
    { lemma: 'child', pos: 'noun', lexFile: 18 },
  ],
  { noun: ['children child'], verb: ['ran run', 'went go'] },
)

describe('inflection bases', () => {
  it.each([
    ['runs', [['run', 'noun'], ['run', 'verb']]],
    ['running', [['run', 'verb']]],
    ['ran', [['run', 'verb']]],
    ['went', [['go', 'verb']]],
    ['goes', [['go', 'verb']]],
    ['children', [['child', 'noun']]],
    ['cities', [['city', 'noun']]],
    ['churches', [['church', 'noun']]],
    ['postmen', []],
    ['bigger', [['big', 'adj']]],
    ['largest', [['large', 'adj']]],
    ['making', [['make', 'verb']]],
    ['falling', [['fall', 'verb']]],
  ])('%s comes from %j', (word, bases) => {
    expect(inflectionBases(word, wordnet).map((b) => [b.lemma, b.pos])).toEqual(bases)
  })

  it.each([
    ['thing', 'a rule only counts when WordNet has the stem in that part of speech ("th" is no verb)'],
    ['as', 'a one-letter stem is a letter, not a base word'],
    ['run', 'a base form has no base'],
    ['s', 'a suffix alone has no stem'],
  ])('%s has no base: %s', (word) => {
    expect(inflectionBases(word, wordnet)).toEqual([])
  })

  it('puts irregular forms before the suffix rules', () => {
    const withBoth = fixtureWordNet(
      [
        { lemma: 'see', pos: 'verb', lexFile: 39 },
        { lemma: 'saw', pos: 'noun', lexFile: 6 },
        { lemma: 'sa', pos: 'noun', lexFile: 6 },
      ],
      { verb: ['saw see'] },
    )
    expect(inflectionBases('saw', withBoth)[0]).toEqual({ lemma: 'see', pos: 'verb' })
  })
})

describe('spelling of regular forms', () => {
  const verbs = ['be', 'dye', 'brim', 'pot', 'stop', 'quit', 'visit', 'fix', 'play', 'rain', 'attach', 'wish', 'buzz', 'go', 'comb', 'fall']
  const wordnet = fixtureWordNet([
    ...verbs.map((lemma) => ({ lemma, pos: 'verb' as const, lexFile: 38 })),
    { lemma: 'bus', pos: 'noun', lexFile: 6 },
    { lemma: 'box', pos: 'noun', lexFile: 6 },
    { lemma: 'stomach', pos: 'noun', lexFile: 8 },
    { lemma: 'red', pos: 'adj', lexFile: 0 },
  ])
  const basesOf = (word: string) => inflectionBases(word, wordnet).map((b) => b.lemma)

  it.each([
    // A one-syllable base doubles its last consonant before -ing, -ed, -er and -est; longer ones need not.
    ['brimming', ['brim']],
    ['briming', []],
    ['potted', ['pot']],
    ['poted', []],
    ['stopping', ['stop']],
    ['stoping', []],
    ['quitting', ['quit']],
    ['quiting', []],
    ['redder', ['red']],
    ['reder', []],
    ['visiting', ['visit']],
    ['visited', ['visit']],
    // w, x and y never double, and neither does a consonant after two vowels.
    ['fixing', ['fix']],
    ['fixxing', []],
    ['playing', ['play']],
    ['raining', ['rain']],
    ['rainning', []],
    ['falling', ['fall']],
    // -es after s, x, z, ch and sh (and o); a bare -s never after s, x, z or sh.
    ['attaches', ['attach']],
    ['wishes', ['wish']],
    ['wishs', []],
    ['buzzes', ['buzz']],
    ['boxes', ['box']],
    ['boxs', []],
    ['buses', ['bus']],
    ['goes', ['go']],
    ['combs', ['comb']],
    ['combes', []],
    ['stomachs', ['stomach']],
    ['bed', []],
    ['dyed', ['dye']],
  ])('%s comes from %j', (word, bases) => {
    expect(basesOf(word)).toEqual(bases)
  })

  it.each([
    ['stop', true, true],
    ['quit', true, true],
    ['visit', true, false],
    ['begin', true, false],
    ['fix', false, false],
    ['show', false, false],
    ['play', false, false],
    ['rain', false, false],
    ['up', false, false],
  ])('%s: a suffix may double its last letter (%s) and must (%s)', (base, may, must) => {
    expect(endsInDoublableConsonant(base)).toBe(may)
    expect(mustDouble(base)).toBe(must)
  })
})
