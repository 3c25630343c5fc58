// The story's word count against its goal, as the status bar and the book card show them.
import { percentOf } from '@library/model'

interface CountedSegment { kind: string, word_count?: number }

/** Words of every chapter but front matter: title pages and dedications are not the story. */
export function storyWordTotal(segments: readonly CountedSegment[] | undefined): number {
  return (segments ?? []).reduce((sum, segment) => (segment.kind === 'front-matter' ? sum : sum + (segment.word_count ?? 0)), 0)
}

/** Per cent of the goal reached, 0 without a goal, never above 100. */
export function goalProgress(total: number, target: number | undefined): number {
  return percentOf(total, target ?? 0)
}

/** The goal field's value for a stored goal: none for 0 or absent. */
export function goalDraftOf(target: number | undefined): number | null {
  return target !== undefined && target > 0 ? target : null
}

/** The goal a field value stores: whole words, 0 for an empty or negative field. */
export function goalOfDraft(draft: number | null): number {
  return draft === null || !Number.isFinite(draft) || draft < 0 ? 0 : Math.floor(draft)
}

/** "1,234 / 1,000 words", or "1,234 words" without a goal; grouped the way the author's locale groups digits. */
export function wordGoalLabel(total: number, target: number | undefined): string {
  const goal = target !== undefined && target > 0 ? ` / ${target.toLocaleString()}` : ''
  return `${total.toLocaleString()}${goal} words`
}
