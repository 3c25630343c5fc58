// Proofreading pass states of the open chapter and the summaries built on them: pure functions over plain data.

import type { StoryStatus } from '@library/model'
import type { BlockPassStatus } from '@workspace/editor'

/** One block of the open chapter: approved on its current revision (`passed`), or on some revision (`everPassed`). */
export interface PassState {
  blockId: string
  passed: boolean
  everPassed: boolean
}

export interface PassProgress {
  done: number
  total: number
}

/** The counters a chapter's segment record keeps. */
export interface ChapterPassCounts {
  proofed_blocks: number
  touched_blocks: number
  total_blocks: number
}

export type ChapterProofState = 'not-started' | 'in-progress' | 'revisited' | 'complete'

export const CHAPTER_PROOF_LABELS: Readonly<Record<ChapterProofState, string>> = {
  'not-started': 'Not proofread',
  'in-progress': 'Proofreading',
  revisited: 'Changed since proofread',
  complete: 'Proofread',
}

export interface StoryProofSummary {
  chaptersComplete: number
  chaptersTotal: number
  chaptersRevisited: number
  proofed: number
  touched: number
  total: number
}

export type Direction = 1 | -1

/** The pass is on while the story is being proofread or edited. */
export function isPassOn(status: StoryStatus | string | null | undefined): boolean {
  return status === 'proofreading' || status === 'editing'
}

export function passStatus(state: PassState): BlockPassStatus {
  if (state.passed) return 'passed'
  return state.everPassed ? 'touched' : 'draft'
}

export function passStatusMap(states: readonly PassState[]): Record<string, BlockPassStatus> {
  return Object.fromEntries(states.map((state) => [state.blockId, passStatus(state)]))
}

export function passProgress(states: readonly PassState[]): PassProgress {
  return { done: states.filter((state) => state.passed).length, total: states.length }
}

export function chapterPassCounts(states: readonly PassState[]): ChapterPassCounts {
  return {
    proofed_blocks: states.filter((state) => state.passed).length,
    touched_blocks: states.filter((state) => !state.passed && state.everPassed).length,
    total_blocks: states.length,
  }
}

export function chapterProofState({ proofed_blocks: proofed, touched_blocks: touched, total_blocks: total }: ChapterPassCounts): ChapterProofState {
  if (total <= 0) return 'not-started'
  if (proofed >= total) return 'complete'
  if (proofed + touched >= total) return 'revisited'
  if (proofed > 0 || touched > 0) return 'in-progress'
  return 'not-started'
}

/** Totals over every segment; only segments with blocks count as chapters. */
export function storyProofSummary(segments: readonly ChapterPassCounts[]): StoryProofSummary {
  const summary: StoryProofSummary = { chaptersComplete: 0, chaptersTotal: 0, chaptersRevisited: 0, proofed: 0, touched: 0, total: 0 }
  for (const segment of segments) {
    summary.proofed += segment.proofed_blocks
    summary.touched += segment.touched_blocks
    summary.total += segment.total_blocks
    if (segment.total_blocks <= 0) continue
    summary.chaptersTotal += 1
    const state = chapterProofState(segment)
    if (state === 'complete') summary.chaptersComplete += 1
    if (state === 'revisited') summary.chaptersRevisited += 1
  }
  return summary
}

function caretIndex(states: readonly PassState[], caret: string | null): number {
  return caret === null ? -1 : states.findIndex((state) => state.blockId === caret)
}

/** The nearest block that is not passed, stepping from the caret block (exclusive); from an end without one. No wrap. */
export function nextUnapprovedBlock(states: readonly PassState[], caret: string | null, direction: Direction): string | null {
  const at = caretIndex(states, caret)
  const start = at < 0 ? (direction === 1 ? 0 : states.length - 1) : at + direction
  for (let index = start; index >= 0 && index < states.length; index += direction) {
    const state = states[index]!
    if (!state.passed) return state.blockId
  }
  return null
}

/** The block next to the caret block; the first or last block without one; none beyond the ends. */
export function neighbourBlock(states: readonly PassState[], caret: string | null, direction: Direction): string | null {
  const at = caretIndex(states, caret)
  const index = at < 0 ? (direction === 1 ? 0 : states.length - 1) : at + direction
  return states[index]?.blockId ?? null
}

/**
 * Editing withdraws the approval of every touched block that had one, remembering it had one. The same list comes
 * back when no approval was withdrawn, so typing in unapproved text redraws nothing.
 */
export function withdrawApprovals<T extends readonly PassState[]>(states: T, blockIds: readonly string[]): T | PassState[] {
  const touched = new Set(blockIds)
  if (!states.some((state) => state.passed && touched.has(state.blockId))) return states
  return states.map((state) => (state.passed && touched.has(state.blockId) ? { ...state, passed: false, everPassed: true } : state))
}

/**
 * After a chapter save: states in the saved order, changed blocks unapproved, new blocks fresh. The same list comes
 * back when the blocks kept their places and no changed one was approved, so a save of typing redraws nothing.
 */
export function statesAfterSave<T extends readonly PassState[]>(states: T, order: readonly string[], changedIds: readonly string[]): T | PassState[] {
  const changed = new Set(changedIds)
  const samePlaces = order.length === states.length && order.every((blockId, i) => states[i]!.blockId === blockId)
  if (samePlaces && !states.some((state) => state.passed && changed.has(state.blockId))) return states
  const before = new Map(states.map((state) => [state.blockId, state]))
  return order.map((blockId) => {
    const known = before.get(blockId)
    if (changed.has(blockId)) return { blockId, passed: false, everPassed: known?.everPassed ?? false }
    return known ?? { blockId, passed: false, everPassed: false }
  })
}
