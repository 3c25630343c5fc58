import { describe, expect, it } from 'vitest'
import { statusChip, statusGroups } from '.'

describe('status groups', () => {
  const story = (title: string, status: string) => ({ title, status })

  it('groups in the fixed order, keeps the list order and leaves out empty groups', () => {
    const groups = statusGroups([
      story('a', 'shelved'), story('b', 'editing'), story('c', 'drafting'), story('d', 'shelved'), story('e', 'in-progress'),
    ])
    expect(groups.map((group) => [group.label, group.stories.map((entry) => entry.title)])).toEqual([
      ['Works in Progress', ['b', 'c', 'e']],
      ['Shelved Works', ['a', 'd']],
    ])
  })

  it.each([
    ['finished', 'Finished Works'],
    ['reviewing', 'Works in Progress'],
    ['proofreading', 'Works in Progress'],
    ['something new', 'Works in Progress'],
  ])('a story whose status is %s is in %s', (status, label) => {
    expect(statusGroups([story('x', status)]).map((group) => group.label)).toEqual([label])
  })

  it.each([
    ['drafting', null],
    ['in-progress', null],
    ['editing', 'Editing'],
    ['finished', 'Finished'],
    ['shelved', 'Shelved'],
  ])('status %s shows the chip %s', (status, chip) => {
    expect(statusChip(status)).toBe(chip)
  })
})
