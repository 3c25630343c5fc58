// What the numbering dialog shows for the pattern being typed: a preview and the titles that already carry it.

import { formatChapterHeading, parseChapterHeading } from '@library/model'

const PREVIEW_NUMBER = 2
const PREVIEW_TITLE = 'The Letter'

/** The story's pattern when it is one, else null. */
export function numberingPattern(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null
}

/** The heading of chapter 2 written with the field, or "(no numbering)" when that comes out empty. */
export function numberingPreview(field: string, sampleTitle: string): string {
  const heading = formatChapterHeading(field.trim() || null, PREVIEW_NUMBER, sampleTitle || PREVIEW_TITLE)
  return heading === '' ? '(no numbering)' : heading
}

/** Titles that already carry the pattern (typically imported), which cleaning would shorten; none for a blank field. */
export function cleanableTitles(field: string, titles: readonly string[]): string[] {
  const pattern = field.trim()
  if (pattern === '') return []
  return titles.filter((title) => {
    const bare = parseChapterHeading(pattern, title)
    return bare !== null && bare !== title
  })
}

export function cleanTitlesLabel(count: number): string {
  return `Clean ${count} title${count === 1 ? '' : 's'} that already carr${count === 1 ? 'ies' : 'y'} this numbering (imported chapters)`
}
