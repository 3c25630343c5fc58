import { describe, expect, it } from 'vitest'
import {
  chapterPassCounts, chapterProofState, isPassOn, neighbourBlock, nextUnapprovedBlock, passProgress, passStatusMap,
  statesAfterSave, storyProofSummary, withdrawApprovals, type PassState,
} from './pass-states'

const state = (blockId: string, passed = false, everPassed = passed): PassState => ({ blockId, passed, everPassed })
const counts = (proofed: number, touched: number, total: number) =>
  ({ proofed_blocks: proofed, touched_blocks: touched, total_blocks: total })

describe('pass states', () => {
  it('shows each block as passed, touched or draft and counts the chapter', () => {
    const states = [state('a', true), state('b', false, true), state('c'), state('d', true)]
    expect(passStatusMap(states)).toEqual({ a: 'passed', b: 'touched', c: 'draft', d: 'passed' })
    expect(passProgress(states)).toEqual({ done: 2, total: 4 })
    expect(chapterPassCounts(states)).toEqual(counts(2, 1, 4))
  })

  it.each([
    ['proofreading', true], ['editing', true], ['drafting', false], ['finished', false], ['shelved', false], [undefined, false],
  ])('the pass is on in status %s: %s', (status, on) => {
    expect(isPassOn(status)).toBe(on)
  })

  it.each([
    ['a chapter with no blocks', counts(0, 0, 0), 'not-started'],
    ['every block passed', counts(3, 0, 3), 'complete'],
    ['passed and touched cover the chapter', counts(1, 2, 3), 'revisited'],
    ['one touched block', counts(0, 1, 3), 'in-progress'],
    ['one passed block', counts(1, 0, 3), 'in-progress'],
    ['nothing approved yet', counts(0, 0, 3), 'not-started'],
  ] as const)('%s is %s', (_name, segment, expected) => {
    expect(chapterProofState(segment)).toBe(expected)
  })

  it('sums every segment but counts only chapters with blocks', () => {
    expect(storyProofSummary([counts(3, 0, 3), counts(1, 2, 3), counts(0, 0, 0), counts(0, 1, 4), counts(2, 0, 2)])).toEqual({
      chaptersComplete: 2, chaptersTotal: 4, chaptersRevisited: 1, proofed: 6, touched: 3, total: 12,
    })
  })
})

describe('navigation between blocks', () => {
  // a passed, b draft, c passed, d touched
  const states = [state('a', true), state('b'), state('c', true), state('d', false, true)]

  it.each([
    ['no caret, forwards: the first unapproved', null, 1, 'b'],
    ['no caret, backwards: the last unapproved', null, -1, 'd'],
    ['an unknown caret counts as none', 'zz', 1, 'b'],
    ['skips approved blocks forwards', 'b', 1, 'd'],
    ['skips approved blocks backwards', 'd', -1, 'b'],
    ['never the caret block itself', 'b', -1, null],
    ['no wrap from the last unapproved', 'd', 1, null],
  ] as const)('next unapproved: %s', (_name, caret, direction, expected) => {
    expect(nextUnapprovedBlock(states, caret, direction)).toBe(expected)
  })

  it('finds nothing unapproved in an approved chapter or an empty one', () => {
    expect(nextUnapprovedBlock([state('a', true)], null, 1)).toBeNull()
    expect(nextUnapprovedBlock([], null, -1)).toBeNull()
  })

  it.each([
    [null, 1, 'a'], [null, -1, 'd'], ['b', 1, 'c'], ['b', -1, 'a'], ['a', -1, null], ['d', 1, null],
  ] as const)('neighbour of %s in direction %s is %s', (caret, direction, expected) => {
    expect(neighbourBlock(states, caret, direction)).toBe(expected)
  })
})

describe('edits and saves', () => {
  it('withdraws only the approvals of the edited blocks and remembers them', () => {
    const states = [state('a', true), state('b'), state('c', true)]
    expect(withdrawApprovals(states, ['a', 'b'])).toEqual([state('a', false, true), state('b'), state('c', true)])
    expect(withdrawApprovals(states, ['b', 'unknown'])).toBe(states)
  })

  it('follows the saved order: changed blocks unapproved, unchanged kept, new ones fresh, removed ones gone', () => {
    const states = [state('a', true), state('b', false, true), state('c', true), state('gone', true)]
    expect(statesAfterSave(states, ['c', 'a', 'new', 'b'], ['a', 'new'])).toEqual([
      state('c', true), state('a', false, true), state('new'), state('b', false, true),
    ])
  })

  it.each<[string, string[], string[], PassState[]]>([
    ['an approved block changed', ['a', 'b', 'c'], ['c'], [state('a'), state('b', false, true), state('c', false, true)]],
    ['a block added', ['a', 'b', 'n', 'c'], ['n'], [state('a'), state('b', false, true), state('n'), state('c', true)]],
    ['two blocks swapped', ['b', 'a', 'c'], [], [state('b', false, true), state('a'), state('c', true)]],
  ])('gives a new list after a save with %s', (_name, order, changedIds, expected) => {
    const states = [state('a'), state('b', false, true), state('c', true)]
    expect(statesAfterSave(states, order, changedIds)).toEqual(expected)
  })

  it('gives the same list back after a save that changed only unapproved blocks in place', () => {
    const states = [state('a'), state('b', false, true), state('c', true)]
    expect(statesAfterSave(states, ['a', 'b', 'c'], ['a', 'b'])).toBe(states)
  })
})
