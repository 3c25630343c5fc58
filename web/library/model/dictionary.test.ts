import { describe, expect, it } from 'vitest'
import {
  dictionaryWordFeed, isDictionaryPayload, isDictionaryWord, normalizeDictionaryName, parseDictionaryData,
  type DictionaryData,
} from '@library/model/dictionary'

const entry = (word: unknown, extra: Record<string, unknown> = {}) => ({ word, pos: 'noun', forms: [], generated: false, ...extra })
const data = (entries: unknown[], dismissed: unknown[] = []) => ({ entries, dismissed })
const entriesOf = (...entries: unknown[]) => parseDictionaryData(data(entries))?.entries

describe('parseDictionaryData', () => {
  it('returns empty data unchanged and refuses what is not data', () => {
    expect(parseDictionaryData(data([]))).toEqual(data([]))
    for (const value of [{ entries: [] }, { dismissed: [] }, null, 'text', [], 3, { entries: {}, dismissed: [] }]) {
      expect(parseDictionaryData(value)).toBeNull()
    }
  })

  it.each([
    ['10,000 entries pass', data(Array(10_000).fill(null)), true],
    ['10,001 entries fail even when all are invalid', data(Array(10_001).fill(null)), false],
    ['10,000 dismissed words pass', data([], Array(10_000).fill('x')), true],
    ['10,001 dismissed words fail', data([], Array(10_001).fill('')), false],
  ])('%s', (_name, value, ok) => {
    expect(parseDictionaryData(value) !== null).toBe(ok)
  })

  it('keeps the first entry of a word and drops bad entries', () => {
    expect(entriesOf(
      entry('Elf'), entry('elf', { pos: 'name' }), entry('two words'), entry(''), entry('x'.repeat(65)), entry('y'.repeat(64)),
      entry('Orc', { pos: 'Noun' }), null, 'Dwarf', entry('tab\there'), entry('nbsp\u00a0x'), entry('zero\u200bwidth'),
    )!.map((e) => e.word)).toEqual(['Elf', 'y'.repeat(64), 'zero\u200bwidth'])
  })

  it.each([
    ['forms keep the first 12 valid ones in order',
      { forms: ['f1', 'f2', 'bad form', 'f3', 'f4', 'f5', '', 'f6', 'f7', 'f8', 'f9', 'f10', 'f11', 'f12', 'f13', 'f14', 'f15'] },
      { forms: ['f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7', 'f8', 'f9', 'f10', 'f11', 'f12'] }],
    ['forms keep case and repeats', { forms: ['Elves', 'elves'] }, { forms: ['Elves', 'elves'] }],
    ['forms given as text become empty', { forms: 'Elves' }, { forms: [] }],
    ['a missing forms member becomes empty', { forms: undefined }, { forms: [] }],
    ['generated text "true" is false', { generated: 'true' }, { generated: false }],
    ['generated true stays', { generated: true }, { generated: true }],
  ])('%s', (_name, extra, expected) => {
    expect(entriesOf(entry('Elf', extra))![0]).toEqual({ ...entry('Elf'), ...expected })
  })

  it.each([[45, 45], [1, 1], [255, 255], [0, undefined], [256, undefined], [3.5, undefined], ['7', undefined], [null, undefined]])(
    'category %j reads as %j', (category, expected) => {
      const read = entriesOf(entry('Elf', { category }))![0]!
      expect(read.category).toBe(expected)
      expect('category' in read).toBe(expected !== undefined)
    })

  it.each([
    ['only spaces is left out', '   ', undefined],
    ['only other white space is left out', '\u3000\n', undefined],
    ['600 characters keep the first 500, spaces included', `  ${'n'.repeat(598)}`, `  ${'n'.repeat(498)}`],
    ['a note that is not text is left out', 42, undefined],
    ['a short note stays untrimmed', ' kept ', ' kept '],
  ])('note: %s', (_name, note, expected) => {
    const read = entriesOf(entry('Elf', { note }))![0]!
    expect(read.note).toBe(expected)
    expect('note' in read).toBe(expected !== undefined)
  })

  it('writes entry members in order', () => {
    const read = entriesOf({ note: 'n', category: 2, generated: true, forms: ['a'], pos: 'verb', word: 'w', extra: 1 })![0]!
    expect(Object.keys(read)).toEqual(['word', 'pos', 'forms', 'generated', 'category', 'note'])
  })

  it('lower-cases dismissed words and drops repeats and non-words', () => {
    expect(parseDictionaryData(data([], ['Foo', 'foo', 'a b', '', 3, 'Bar']))!.dismissed).toEqual(['foo', 'bar'])
  })
})

describe('dictionary payloads, words and names', () => {
  it('accepts sealed envelopes unopened and valid plain data', () => {
    expect(isDictionaryPayload({ format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'aes-256-gcm', iv: 'aQ==', data: 'ZA==' })).toBe(true)
    expect(isDictionaryPayload(data([]))).toBe(true)
    expect(isDictionaryPayload({ entries: [] })).toBe(false)
  })

  it.each([['Grimlet', true], ["o'er-the-hill", true], ['x'.repeat(64), true], ['', false], ['a\u2028b', false], [5, false]])(
    'isDictionaryWord(%j) is %s', (value, ok) => {
      expect(isDictionaryWord(value)).toBe(ok)
    })

  it.each([['  Series  ', 'Series'], ['n'.repeat(100), 'n'.repeat(100)], ['n'.repeat(101), null], ['   ', null], [42, null]])(
    'normalizeDictionaryName(%j) is %j', (value, name) => {
      expect(normalizeDictionaryName(value)).toBe(name)
    })
})

describe('dictionaryWordFeed', () => {
  it('takes the first spelling and category of a word across dictionaries', () => {
    const first: DictionaryData = { entries: [{ word: 'Elf', pos: 'noun', forms: ['Elves'], generated: true, category: 19 }], dismissed: ['orc'] }
    const second: DictionaryData = {
      entries: [
        { word: 'elf', pos: 'name', forms: [], generated: false, category: 6 },
        { word: 'Grimlet', pos: 'noun', forms: ['Grimlets', 'grimlet'], generated: false },
      ],
      dismissed: [],
    }
    expect(dictionaryWordFeed([first, second])).toEqual({
      words: ['Elf', 'Elves', 'Grimlet', 'Grimlets'],
      categories: [19, 19, 0, 0],
    })
    expect(dictionaryWordFeed([])).toEqual({ words: [], categories: [] })
  })
})
