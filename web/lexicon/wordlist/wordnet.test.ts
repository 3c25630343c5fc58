import { describe, expect, it } from 'vitest'
import { buildWordNet, readSenseCounts } from './wordnet.mjs'
import { fixtureWordNet } from './fixtures'

describe('WordNet reader', () => {
  it('takes the category from the first synset of each part of speech, plus one', () => {
    const wordnet = fixtureWordNet([
      { lemma: 'run', pos: 'noun', lexFile: 4 },
      { lemma: 'run', pos: 'verb', lexFile: 38 },
      { lemma: 'paris', pos: 'noun', lexFile: 15 },
    ])
    expect(wordnet.readings.get('run')?.map((r) => [r.pos, r.category])).toEqual([['noun', 5], ['verb', 39]])
    expect(wordnet.readings.get('paris')?.[0]?.category).toBe(16)
  })

  it('uses the first synset listed, not the last', () => {
    const wordnet = buildWordNet({
      index: { noun: 'bank n 2 0 2 0 00000002 00000001  \n' },
      data: { noun: '00000001 17 n 01 bank 0 000 | sloping land\n00000002 14 n 01 bank 0 000 | a financial institution\n' },
      exceptions: {},
      senseCounts: '',
    })
    expect(wordnet.readings.get('bank')?.[0]?.category).toBe(15)
  })

  it('sums tagged counts per lemma and part of speech, satellites counting as adjectives', () => {
    const counts = readSenseCounts(
      [
        'run%2:38:00:: 1 120',
        'run%2:33:00:: 2 30',
        'run%1:04:00:: 1 9',
        'long%5:00:00:extended:00 3 4',
        'long%3:00:02:: 1 6',
      ].join('\n'),
    )
    expect(Object.fromEntries(counts)).toEqual({ 'run\tverb': 150, 'run\tnoun': 9, 'long\tadj': 10 })
  })

  it('counts the words of the quoted examples only, case-blind, keeping hyphenated and apostrophe words whole', () => {
    const wordnet = fixtureWordNet([
      { lemma: 'cat', pos: 'noun', lexFile: 5, gloss: 'feline mammal; "The cat\'s well-fed"; "the cat sat"' },
    ])
    expect(Object.fromEntries(wordnet.glossCounts)).toEqual({ the: 2, "cat's": 1, 'well-fed': 1, cat: 1, sat: 1 })
  })

  it('reads irregular forms with several bases', () => {
    const wordnet = fixtureWordNet([], { noun: ['axes axis ax'], verb: ['ran run'] })
    expect(wordnet.exceptions.get('axes')).toEqual([{ lemma: 'axis', pos: 'noun' }, { lemma: 'ax', pos: 'noun' }])
    expect(wordnet.exceptions.get('ran')).toEqual([{ lemma: 'run', pos: 'verb' }])
  })

  it('refuses an index that points to a synset the data file lacks', () => {
    expect(() =>
      buildWordNet({ index: { noun: 'ghost n 1 0 1 0 00000009  \n' }, data: { noun: '' }, exceptions: {}, senseCounts: '' }),
    ).toThrow('ghost')
  })
})
