// Chapter numbering patterns: "##" stands for the chapter's number and "{title}" for its title.

export const NUMBERING_MAX = 60
const NUMBER = '##'
const TITLE = '{title}'

// Separator characters between a numbering prefix and the title.
const SEPARATOR_CHARS = '\\s:;,\u2014\u2013\\-'
const TRAILING_SEPARATORS = new RegExp(`[${SEPARATOR_CHARS}]+$`)

/** A pattern of 1 to 60 characters (counted untrimmed) with at least one that is not blank. */
export function isNumberingPattern(value: unknown): value is string {
  return typeof value === 'string' && value.length <= NUMBERING_MAX && value.trim() !== ''
}

/** Removes trailing white space, ":", ";", ",", dashes and hyphens ("Chapter 3: " -> "Chapter 3"). */
export function trimHeadingTail(text: string): string {
  return text.replace(TRAILING_SEPARATORS, '')
}

function isBlank(pattern: string | null | undefined): pattern is null | undefined {
  return pattern == null || pattern.trim() === ''
}

// Replacer functions throughout: a title such as "$& Co" must come out as typed.
function withNumber(pattern: string, number: number): string {
  return pattern.replaceAll(NUMBER, () => String(number))
}

/** The heading a chapter shows: the pattern filled in, or the bare title without a pattern. */
export function formatChapterHeading(pattern: string | null | undefined, number: number, title: string): string {
  if (isBlank(pattern)) return title
  const numbered = withNumber(pattern, number)
  if (!numbered.includes(TITLE)) return trimHeadingTail(numbered).trim()
  const heading = numbered.replaceAll(TITLE, () => title).trim()
  return title.trim() === '' ? trimHeadingTail(heading) : heading
}

function toExpression(patternPart: string): string {
  return patternPart
    .split(NUMBER)
    .map((piece) => piece.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'))
    .join('\\d+')
}

/** The title inside a heading written with the pattern: null when it does not match, "" when it has no title. */
export function parseChapterHeading(pattern: string | null | undefined, heading: string): string | null {
  if (isBlank(pattern)) return null
  const trimmed = pattern.trim()
  const separators = `[${SEPARATOR_CHARS}]+`
  let expression: string
  if (trimmed.endsWith(TITLE)) {
    const prefix = toExpression(trimmed.slice(0, -TITLE.length)).replace(TRAILING_SEPARATORS, '')
    // With nothing before the title the whole heading is the title: requiring separators there would refuse
    // every heading the pattern "{title}" writes.
    expression = prefix === '' ? '(.*)' : `${prefix}(?:${separators}(.*))?`
  } else if (trimmed.includes(TITLE)) {
    expression = trimmed.split(TITLE).map(toExpression).join('(.*)')
  } else {
    expression = `${toExpression(trimmed)}(?:${separators}(.*))?`
  }
  const match = new RegExp(`^${expression}$`).exec(heading.trim())
  if (!match) return null
  return (match[1] ?? '').trim()
}

/** The heading split around the title for display; null without a pattern. */
export function headingParts(pattern: string | null | undefined, number: number):
  { pre: string, suf: string, showTitle: boolean } | null {
  if (isBlank(pattern)) return null
  const numbered = withNumber(pattern, number)
  const at = numbered.indexOf(TITLE)
  if (at < 0) return { pre: trimHeadingTail(numbered), suf: '', showTitle: false }
  return { pre: numbered.slice(0, at), suf: numbered.slice(at + TITLE.length), showTitle: true }
}
