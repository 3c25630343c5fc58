import { describe, expect, it } from 'vitest'
import type { ManuscriptDoc } from '@library/model'
import { docOf, fakeEngine } from './testing/fake-engine'
import { blockTexts, countUnknownWords, sampleAround, sortUnknownWords, type UnknownWord } from './unknown-words'

describe('blockTexts', () => {
  it('gives one text per top-level block, objects as U+FFFC, nested blocks run together, blank ones left out', () => {
    const doc = {
      type: 'doc',
      content: [
        { type: 'paragraph', content: [{ type: 'text', text: 'One' }, { type: 'hard_break' }, { type: 'text', text: 'two' }] },
        { type: 'horizontal_rule' },
        { type: 'paragraph', content: [{ type: 'text', text: '   ' }] },
        { type: 'paragraph' },
        { type: 'blockquote', content: [...docOf('Said', 'she').content, { type: 'paragraph' }] },
        { type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text: 'Part' }] },
      ],
    } as ManuscriptDoc
    expect(blockTexts(doc)).toEqual(['One\ufffctwo', 'Saidshe', 'Part'])
  })
})

describe('sampleAround', () => {
  const text = `${'a'.repeat(50)} Quorrin ${'b'.repeat(50)}`
  it.each([
    ['a word near the start', 'Ten chars Quorrin went home.', 10, 17, 'Ten chars Quorrin went home.'],
    ['a word with text cut on both sides', text, 51, 58, `…${'a'.repeat(39)} Quorrin ${'b'.repeat(39)}…`],
    ['a word at the end of a long text', `${'c'.repeat(60)} end`, 61, 64, `…${'c'.repeat(39)} end`],
  ])('%s', (_case, source, start, end, sample) => {
    expect(sampleAround(source, start, end)).toBe(sample)
  })
})

describe('counting unknown words', () => {
  it('counts every spelling of a word under its first one, most frequent first, ties in word order', () => {
    const rows = new Map<string, UnknownWord>()
    const engine = fakeEngine(['quorrin', 'zeb', 'arn'])
    countUnknownWords(engine, ['Quorrin met zeb. Quorrin left.', 'quorrin, QUORRIN and Quorrin.'], rows)
    countUnknownWords(engine, ['quorrin slept; arn woke; Zeb sang.'], rows)
    expect(sortUnknownWords(rows.values())).toEqual([
      { word: 'Quorrin', lower: 'quorrin', count: 6, sample: 'Quorrin met zeb. Quorrin left.' },
      { word: 'zeb', lower: 'zeb', count: 2, sample: 'Quorrin met zeb. Quorrin left.' },
      { word: 'arn', lower: 'arn', count: 1, sample: 'quorrin slept; arn woke; Zeb sang.' },
    ])
  })
})
