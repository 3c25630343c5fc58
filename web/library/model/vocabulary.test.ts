import { describe, expect, it } from 'vitest'
import {
  isKnownStatus, isOpenPhase, isSelectableStatus, keepsRevisionHistory, normalizeStatus, percentOf, phaseOptions,
} from '@library/model/statuses'
import { parseSegmentMeta, segmentSummary, chapterColor, isChapterColor, isSegmentKind } from '@library/model/segments'
import { parseBookMeta, roundWordCount, titlePageValue } from '@library/model/bookMeta'
import {
  formatChapterHeading, headingParts, isNumberingPattern, parseChapterHeading, trimHeadingTail,
} from '@library/model/headings'
import { isPageSize, pageSize } from '@library/model/pageSizes'
import {
  DEFAULT_PARAGRAPH_STYLE, paragraphCss, paragraphDocx, resolveParagraphStyle, validParagraphStyle,
} from '@library/model/paragraphStyles'
import { agentText } from '@library/model/passAgents'

describe('statuses', () => {
  it.each([
    ['in-progress', 'drafting', true],
    ['reviewing', 'reviewing', true],
    ['shelved', 'shelved', true],
    ['archived', 'drafting', false],
    ['Drafting', 'drafting', false],
    ['toString', 'drafting', false],
    [3, 'drafting', false],
    [null, 'drafting', false],
  ])('%j normalises to %s (known: %s)', (value, normal, known) => {
    expect(normalizeStatus(value)).toBe(normal)
    expect(isKnownStatus(value)).toBe(known)
  })

  it('offers the six statuses in order with reviewing not selectable', () => {
    expect(phaseOptions()).toEqual([
      { value: 'drafting', title: 'Drafting', selectable: true },
      { value: 'proofreading', title: 'Proofreading', selectable: true },
      { value: 'editing', title: 'Editing', selectable: true },
      { value: 'reviewing', title: 'Reviewing', selectable: false },
      { value: 'finished', title: 'Finished', selectable: true },
      { value: 'shelved', title: 'Shelved', selectable: true },
    ])
    expect(isSelectableStatus('reviewing')).toBe(false)
    expect(['drafting', 'reviewing', 'finished', 'shelved'].map((s) => isOpenPhase(s as never))).toEqual([true, true, false, false])
    expect(keepsRevisionHistory('drafting')).toBe(false)
    expect(keepsRevisionHistory('editing')).toBe(true)
  })

  it.each([[1, 2, 50], [1, 8, 13], [1, 200, 1], [1, 3, 33], [5, 4, 100], [3, 0, 0], [3, -1, 0]])(
    'percentOf(%i, %i) is %i', (part, total, expected) => {
      expect(percentOf(part, total)).toBe(expected)
    })
})

describe('book metadata and title page', () => {
  it.each([
    ['blank values are dropped', { author: '   ', genre: 'g'.repeat(30) }, { genre: 'g'.repeat(30) }],
    ['values are trimmed', { isbn: ' 978 ' }, { isbn: '978' }],
    ['an address may be 500 long', { address: 'a'.repeat(500) }, { address: 'a'.repeat(500) }],
    ['an address of 501 fails', { address: 'a'.repeat(501) }, null],
    ['other keys stop at 200', { phone: '1'.repeat(201) }, null],
    ['an unknown key fails', { publisher: 'x' }, null],
    ['a value that is not text fails', { copyright_year: 2024 }, null],
    ['an array fails', ['author'], null],
    ['null fails', null, null],
  ])('%s', (_name, value, expected) => {
    expect(parseBookMeta(value)).toEqual(expected)
  })

  it.each([
    [12345, '1000', 12000], [12345, '500', 12500], [12345, '100', 12300], [12350, '100', 12400],
    [12345, 'exact', 12345], [12345, null, 12345],
  ])('roundWordCount(%i, %j) is %i', (count, round, expected) => {
    expect(roundWordCount(count, round)).toBe(expected)
  })

  const context = {
    title: 'The Tide',
    totalWords: 12345,
    bookMeta: { author: 'A. Writer', genre: '' },
    contact: { author: 'Profile Name', email: 'p@example.com' },
  }
  it.each([
    ['title', null, 'The Tide'],
    ['word_count', '100', '12,300'],
    ['word_count', null, '12,345'],
    ['author', null, 'A. Writer'],
    ['email', null, 'p@example.com'],
    ['phone', null, ''],
    ['genre', null, ''],
    ['isbn', null, ''],
  ])('%s shows %j', (field, round, expected) => {
    expect(titlePageValue(field, round, context)).toBe(expected)
  })
})

describe('chapter headings', () => {
  it.each([
    ['Chapter ##', 3, 'The Storm', 'Chapter 3'],
    ['Chapter ##: {title}', 3, 'The Storm', 'Chapter 3: The Storm'],
    ['Chapter ##: {title}', 3, '', 'Chapter 3'],
    ['{title}', 7, 'Dawn', 'Dawn'],
    ['', 2, 'Dawn', 'Dawn'],
    [null, 2, 'Dawn', 'Dawn'],
    ['##. {title}', 12, '$& and $1 Co', '12. $& and $1 Co'],
    ['Part ## — ', 4, 'x', 'Part 4'],
    ['## {title} (##)', 5, 'Mid', '5 Mid (5)'],
  ])('%j with %i and %j gives %j', (pattern, number, title, heading) => {
    expect(formatChapterHeading(pattern, number, title)).toBe(heading)
  })

  it.each([
    ['Chapter ##: {title}', 'Chapter 12: The Storm', 'The Storm'],
    ['Chapter ##: {title}', 'Chapter 12', ''],
    ['Chapter ##: {title}', 'Prologue', null],
    ['Chapter ##: {title}', 'Chapter twelve: X', null],
    ['{title}', 'Dawn', 'Dawn'],
    ['{title}', '  Dawn  ', 'Dawn'],
    ['{title}', '— Dawn', '— Dawn'],
    ['Chapter ##', 'Chapter 4', ''],
    ['Chapter ##', 'Chapter 4 - Rain', 'Rain'],
    ['## {title} (##)', '5 Mid (5)', 'Mid'],
    ['(##) $ {title}', '(2) $ Money', 'Money'],
    ['', 'Anything', null],
  ])('%j reads %j as %j', (pattern, heading, title) => {
    expect(parseChapterHeading(pattern, heading)).toBe(title)
  })

  it.each([
    ['Chapter ##: {title}', 9, 'The Storm'],
    ['{title}', 1, 'Dawn'],
    ['{title}', 1, '$&'],
    ['Book ## – {title}', 2, 'Ash and Salt'],
  ])('reads back what %j formats', (pattern, number, title) => {
    expect(parseChapterHeading(pattern, formatChapterHeading(pattern, number, title))).toBe(title)
  })

  it.each([
    ['Chapter ##: ', 3, { pre: 'Chapter 3', suf: '', showTitle: false }],
    ['Chapter ##: {title}!', 3, { pre: 'Chapter 3: ', suf: '!', showTitle: true }],
    ['{title} / {title}', 3, { pre: '', suf: ' / {title}', showTitle: true }],
    ['  ', 3, null],
  ])('headingParts(%j, %i)', (pattern, number, parts) => {
    expect(headingParts(pattern, number)).toEqual(parts)
  })

  it('trims the heading tail and checks pattern length', () => {
    expect(trimHeadingTail('Chapter 3 :;,—–- ')).toBe('Chapter 3')
    expect(isNumberingPattern('x'.repeat(60))).toBe(true)
    expect(isNumberingPattern(` ${'x'.repeat(60)}`)).toBe(false)
    expect(isNumberingPattern('   ')).toBe(false)
    expect(isNumberingPattern(null)).toBe(false)
  })
})

describe('chapter colours and facts', () => {
  it.each([
    ['13 entries fail even with blanks', Object.fromEntries(Array.from({ length: 13 }, (_, i) => [`k${i}`, i < 3 ? '' : 'v'])), null],
    ['an empty value drops the fact', { POV: 'Ann', Place: '  ' }, { POV: 'Ann' }],
    ['keys and values are trimmed; the last of equal keys wins', { ' POV ': 'Ann', POV: ' Ben ' }, { POV: 'Ben' }],
    ['a key of 41 fails', { ['k'.repeat(41)]: 'v' }, null],
    ['a value of 201 fails', { k: 'v'.repeat(201) }, null],
    ['a value that is not text fails', { k: 3 }, null],
    ['a key named like a built-in stays a fact', JSON.parse('{"__proto__": "x", "constructor": "y"}'), JSON.parse('{"__proto__": "x", "constructor": "y"}')],
    ['an array fails', [], null],
  ])('%s', (_name, value, expected) => {
    expect(parseSegmentMeta(value)).toEqual(expected)
  })

  it('summarises words and facts', () => {
    expect(segmentSummary({ word_count: 1234, meta: { POV: 'Ann', Place: 'Harbour' } }))
      .toBe(`${(1234).toLocaleString()} words · POV: Ann · Place: Harbour`)
    expect(segmentSummary({ word_count: 5 })).toBe('5 words')
  })

  it('knows colours and kinds', () => {
    expect(chapterColor('moss')).toEqual({ id: 'moss', label: 'Moss', hex: '#81b29a' })
    expect(chapterColor('teal')).toBeNull()
    expect([isChapterColor('slate'), isChapterColor('Slate')]).toEqual([true, false])
    expect([isSegmentKind('front-matter'), isSegmentKind('part')]).toEqual([true, false])
  })
})

describe('page sizes and paragraph styles', () => {
  it('falls back to letter for an unknown size', () => {
    expect(pageSize('b5').id).toBe('letter')
    expect(isPageSize('b5')).toBe(false)
    expect(pageSize('a5')).toEqual({ id: 'a5', label: 'A5 (148 × 210 mm)', width: '148mm', height: '210mm', aspect: '148 / 210' })
  })

  it.each([
    ['a partial style is completed', { align: 'justify' }, { ...DEFAULT_PARAGRAPH_STYLE, align: 'justify' }],
    ['an empty object is the default', {}, DEFAULT_PARAGRAPH_STYLE],
    ['an unknown value fails', { line_spacing: 'triple' }, null],
    ['an unknown key fails', { font: 'serif' }, null],
    ['null fails', null, null],
  ])('%s', (_name, value, expected) => {
    expect(validParagraphStyle(value)).toEqual(expected)
  })

  it('resolves story, then profile, then default', () => {
    expect(resolveParagraphStyle({ indent: 'huge' }, undefined)).toEqual(DEFAULT_PARAGRAPH_STYLE)
    expect(resolveParagraphStyle({ indent: 'huge' }, { indent: 'none' }).indent).toBe('none')
    expect(resolveParagraphStyle({ indent: 'small' }, { indent: 'none' }).indent).toBe('small')
  })

  it('maps a style to screen and Word values', () => {
    const style = { indent: 'small', line_spacing: 'oneandhalf', paragraph_spacing: 'full', align: 'justify' } as const
    expect(paragraphCss(style)).toEqual({ indent: '1.8em', lineHeight: '1.9', spacing: '1em', align: 'justify' })
    expect(paragraphDocx(style)).toEqual({ indentTwips: 320, lineTwips: 360, afterTwips: 240, alignment: 'both' })
  })
})

describe('pass agents', () => {
  it.each([
    [{ kind: 'author' } as const, 'author'],
    [{ kind: 'tool', name: 'lint' } as const, 'tool:lint'],
    [{ kind: 'llm', model: 'm-1' } as const, 'llm:m-1'],
    [{ kind: 'reviewer', uid: 'u1' } as const, 'reviewer:u1'],
  ])('%j is written %j', (agent, text) => {
    expect(agentText(agent)).toBe(text)
  })
})
