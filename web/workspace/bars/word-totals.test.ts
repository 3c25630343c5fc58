import { describe, expect, it } from 'vitest'
import { goalOfDraft, goalProgress, storyWordTotal, wordGoalLabel } from './word-totals'

describe('word totals', () => {
  it('counts every chapter but front matter', () => {
    expect(storyWordTotal([
      { kind: 'front-matter', word_count: 40 },
      { kind: 'chapter', word_count: 1000 },
      { kind: 'scene', word_count: 234 },
      { kind: 'chapter' },
    ])).toBe(1234)
    expect(storyWordTotal(undefined)).toBe(0)
  })

  it.each([
    { total: 1234, target: 1000, progress: 100 },
    { total: 250, target: 1000, progress: 25 },
    { total: 5, target: 1000, progress: 1 },
    { total: 500, target: 0, progress: 0 },
    { total: 500, target: undefined, progress: 0 },
  ])('$total words of a goal of $target are $progress%', ({ total, target, progress }) => {
    expect(goalProgress(total, target)).toBe(progress)
  })

  it.each([
    { draft: 2500.7, goal: 2500 },
    { draft: null, goal: 0 },
    { draft: -12, goal: 0 },
    { draft: Number.NaN, goal: 0 },
    { draft: 0, goal: 0 },
  ])('a goal field of $draft stores $goal', ({ draft, goal }) => {
    expect(goalOfDraft(draft)).toBe(goal)
  })

  it('shows the goal only when there is one, with digit grouping', () => {
    expect(wordGoalLabel(1234, 1000)).toBe(`${(1234).toLocaleString()} / ${(1000).toLocaleString()} words`)
    expect(wordGoalLabel(1234, 0)).toBe(`${(1234).toLocaleString()} words`)
  })
})
