import { describe, expect, it } from 'vitest'
import { cleanableTitles, cleanTitlesLabel, numberingPreview } from './numbering'

describe('numbering dialog texts', () => {
  it.each([
    { field: 'Chapter ##: {title}', sample: 'Rain', preview: 'Chapter 2: Rain' },
    { field: '  Chapter ##  ', sample: 'Rain', preview: 'Chapter 2' },
    { field: 'Part ##: {title}', sample: '', preview: 'Part 2: The Letter' },
    { field: '', sample: 'Rain', preview: 'Rain' },
    { field: '   ', sample: '', preview: 'The Letter' },
  ])('preview of "$field" with "$sample"', ({ field, sample, preview }) => {
    expect(numberingPreview(field, sample)).toBe(preview)
  })

  it.each([
    { field: 'Chapter ##: {title}', titles: ['Chapter 3: Rain', 'Rain', 'Prologue'], cleanable: ['Chapter 3: Rain'] },
    { field: 'Chapter ##', titles: ['Chapter 12 — Ash', 'Chapter 4', 'Ash'], cleanable: ['Chapter 12 — Ash', 'Chapter 4'] },
    { field: '', titles: ['Chapter 3: Rain'], cleanable: [] },
    { field: '{title}', titles: ['Rain'], cleanable: [] },
  ])('titles that already carry "$field"', ({ field, titles, cleanable }) => {
    expect(cleanableTitles(field, titles)).toEqual(cleanable)
  })

  it.each([
    { count: 1, label: 'Clean 1 title that already carries this numbering (imported chapters)' },
    { count: 3, label: 'Clean 3 titles that already carry this numbering (imported chapters)' },
  ])('label for $count', ({ count, label }) => {
    expect(cleanTitlesLabel(count)).toBe(label)
  })
})
