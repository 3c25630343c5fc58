import { describe, expect, it } from 'vitest'
import { planEdit } from './edit-plan'

const stored = 'abcdefghijklmnopqrst'.split('').map((block_id, position) => ({ block_id, rev_no: position + 1, position }))
const ids = (text: string) => text.split('')

/** The plan worked out the plain way: every entry looked up by id. */
function plainPlan(order: string[], changedIds: string[]) {
  const shown = new Map(stored.map((entry) => [entry.block_id, entry.rev_no]))
  return {
    next: order.map((block_id, position) => ({ block_id, rev_no: shown.get(block_id) ?? 0, position })),
    changed: new Map(changedIds.map((id) => [id, { position: order.indexOf(id), shown: shown.get(id) }])),
    removed: stored.filter((entry) => !order.includes(entry.block_id)),
  }
}

describe('planEdit', () => {
  const many = ids('abcdefghijklmnopqrst')
  it.each<[string, string, string[]]>([
    ['text only', 'abcdefghijklmnopqrst', ['c']],
    ['every block of the chapter changed', 'abcdefghijklmnopqrst', many],
    ['a block added in the middle', 'abcdefghijXklmnopqrst', ['X', 'j']],
    ['a block removed near the end, one edited at the start', 'abcdefghijklmnopqrt', ['a']],
    ['blocks added at both ends', 'XabcdefghijklmnopqrstY', ['X', 'Y', 's']],
    ['two blocks swapped, many edited', 'abcdefghijlkmnopqrst', many],
    ['the order reversed', 'tsrqponmlkjihgfedcba', ['b']],
    ['everything replaced', 'XYZ', ['X', 'Y', 'Z']],
    ['everything removed', '', []],
  ])('plans %s as a plain lookup would', (_name, order, changedIds) => {
    const plan = planEdit(stored, ids(order), changedIds)
    expect(plan).toEqual(plainPlan(ids(order), changedIds))
  })

  it.each<[string, string, string[], string]>([
    ['a stored block twice, at an end and in the run', 'abcdefghijklmnopqrsta', [], 'applyEdit: block a appears twice in order'],
    ['a new block twice', 'abcXdefghijklmnopqrXst', ['X'], 'applyEdit: block X appears twice in order'],
    ['a changed block not in the order', 'abcdefghijklmnopqrst', ['Q'], 'applyEdit: changed block missing from order'],
    ['a block twice in changed', 'abcdefghijklmnopqrst', ['b', 'b'], 'applyEdit: block b appears twice in changed'],
    ['an unknown unchanged block', 'abcdefghijQklmnopqrst', [], 'order contains unknown block Q'],
  ])('refuses %s', (_name, order, changedIds, message) => {
    expect(() => planEdit(stored, ids(order), changedIds)).toThrow(message)
  })
})
