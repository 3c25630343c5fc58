// The word list built from the installed sources, checked on words a writer meets: what it must accept,
// what it must reject, and where the short forms sit.
import { beforeAll, describe, expect, it } from 'vitest'
import { loadInstalledSources } from './sources.mjs'
import { TIER_COMMON, TIER_PREFIXED, buildWordList } from './word-list.mjs'

let entries: Map<string, { tier: number; rank: number }>
const tierOf = (word: string) => entries.get(word.toLowerCase())?.tier

beforeAll(() => {
  entries = new Map(buildWordList(loadInstalledSources()).map((entry) => [entry.key, entry]))
}, 120_000)

describe('the word list built from SCOWL and WordNet', () => {
  it.each([
    // plain spellings of words the sources list only with accents
    'cafes', 'cliches', 'entrees', 'fiancees', 'croutons', 'emigres', 'epees', 'cafe', 'naivete', 'protege',
    // regular inflections
    'attaches', 'attached', 'brimming', 'potted', 'stopping', 'visiting', 'wishes', 'boxes', 'churches', 'tries',
  ])('accepts %s', (word) => {
    expect(tierOf(word)).toBeLessThan(TIER_PREFIXED)
  })

  it.each([
    ['BC', '586 BC'],
    ['PM', '5 PM'],
    ['UK', 'the UK'],
    ['et', 'et al.'],
    ['al', 'et al.'],
    ['II', 'World War II'],
    ['VIII', 'Henry VIII'],
    ['XIV', 'Louis XIV'],
    ['e.g.', 'e.g.'],
    ['etc.', 'etc.'],
  ])('accepts %s in tier 1, as in "%s"', (word) => {
    expect(tierOf(word)).toBe(TIER_COMMON)
  })

  it.each(['briming', 'poted', 'stoping', 'quiting', 'wishs', 'boxs', 'ot', 'ni'])('rejects %s', (word) => {
    expect(tierOf(word) === undefined || tierOf(word) === TIER_PREFIXED).toBe(true)
  })

  it('keeps abbreviations and numerals unranked, so that no suggestion puts them before a word', () => {
    expect(['pm', 'uk', 'ii'].map((key) => entries.get(key)?.rank)).toEqual([0, 0, 0])
  })
})
