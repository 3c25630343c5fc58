// Finding the words of a story that the spelling engine does not know: one pass over the chapters, counting every
// unknown word under its lower-cased form and keeping a sample of where it first occurs.
import { manuscriptSchema, type ManuscriptDoc, type NodeJSON } from '@library/model'

export interface UnknownWord {
  /** The spelling met first. */
  word: string
  lower: string
  count: number
  /** Context of the first occurrence. */
  sample: string
}

/** The engine calls the scan needs: half-open UTF-16 ranges [s0, e0, s1, e1, ...] of unknown words. */
export interface ScanEngine {
  checkText(text: string): ArrayLike<number>
}

const OBJECT_CHAR = '\ufffc'
const SAMPLE_REACH = 40
const ELLIPSIS = '…'

function nodeText(node: NodeJSON): string {
  if (node.type === 'text') return node.text ?? ''
  if (Array.isArray(node.content)) return node.content.map(nodeText).join('')
  // An empty block says nothing; an inline object (a break, an image, a field) stands in as one character.
  return manuscriptSchema.nodes[node.type]?.isBlock ? '' : OBJECT_CHAR
}

/** One text per top-level block that has any; nested blocks run together without a separator. */
export function blockTexts(doc: ManuscriptDoc): string[] {
  return (doc.content ?? [])
    .filter((node) => Array.isArray(node.content))
    .map(nodeText)
    .filter((text) => text.trim() !== '')
}

/** Up to 40 code units either side of the range, trimmed, with an ellipsis on each side that was cut. */
export function sampleAround(text: string, start: number, end: number): string {
  const from = Math.max(0, start - SAMPLE_REACH)
  const to = Math.min(text.length, end + SAMPLE_REACH)
  const middle = text.slice(from, to).trim()
  return `${from > 0 ? ELLIPSIS : ''}${middle}${to < text.length ? ELLIPSIS : ''}`
}

/** Counts the unknown words of the given block texts into `rows`, keyed by the lower-cased word. */
export function countUnknownWords(engine: ScanEngine, texts: readonly string[], rows: Map<string, UnknownWord>): void {
  for (const text of texts) {
    const spans = engine.checkText(text)
    for (let i = 0; i + 1 < spans.length; i += 2) {
      const start = spans[i]!
      const end = spans[i + 1]!
      const word = text.slice(start, end)
      const lower = word.toLowerCase()
      const row = rows.get(lower)
      if (row) row.count++
      else rows.set(lower, { word, lower, count: 1, sample: sampleAround(text, start, end) })
    }
  }
}

/** Most frequent first, then by word in the locale's order. */
export function sortUnknownWords(rows: Iterable<UnknownWord>): UnknownWord[] {
  return [...rows].sort((a, b) => b.count - a.count || a.lower.localeCompare(b.lower))
}
