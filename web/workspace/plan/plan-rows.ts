// What the plan view shows of each chapter: front matter is not planned, and chapters are numbered among
// themselves the way the manuscript heads them.
import { formatChapterHeading } from '@library/model'
import type { PlanText } from './use-plan-texts'

export interface PlanChapterRow {
  id: string
  displayTitle: string
  color: string | null
  meta: Record<string, string>
  wordCount: number
  synopsis: string
  notes: string
  /** Null while not yet read. */
  opening: string | null
}

interface PlanSegment {
  id: string
  kind: string
  title: string
  word_count?: number
  color?: string | null
  meta?: Record<string, string> | null
}

export function planChapterRows(
  segments: readonly PlanSegment[],
  numbering: unknown,
  textFor: (id: string) => PlanText,
  openingFor: (id: string) => string | null,
): PlanChapterRow[] {
  const pattern = typeof numbering === 'string' ? numbering : null
  return segments.filter((segment) => segment.kind !== 'front-matter').map((segment, index) => {
    const text = textFor(segment.id)
    return {
      id: segment.id,
      displayTitle: formatChapterHeading(pattern, index + 1, segment.title) || 'Untitled chapter',
      color: segment.color ?? null,
      meta: segment.meta ?? {},
      wordCount: segment.word_count ?? 0,
      synopsis: text.synopsis,
      notes: text.notes,
      opening: openingFor(segment.id),
    }
  })
}
