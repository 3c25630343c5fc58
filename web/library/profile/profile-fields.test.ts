import { describe, expect, it } from 'vitest'
import { contactFields, contactPatch, pageSizeChoice, paragraphStyleChoice, profileControl } from './profile-fields'

describe('profile title control', () => {
  it.each([
    [{ own: true, friend: true, requestSent: true }, 'edit'],
    [{ own: false, friend: true, requestSent: true }, 'friends'],
    [{ own: false, friend: false, requestSent: true }, 'request-sent'],
    [{ own: false, friend: false, requestSent: false }, 'add-friend'],
  ] as const)('%j → %s', (situation, control) => {
    expect(profileControl(situation)).toBe(control)
  })
})

describe('defaults for new stories', () => {
  it.each([
    [null, 'letter'],
    [{}, 'letter'],
    [{ default_page_size: 'a5' }, 'a5'],
    [{ default_page_size: 'tabloid' }, 'letter'],
  ])('page size of %j is %s', (profile, id) => {
    expect(pageSizeChoice(profile)).toBe(id)
  })

  it.each([
    ['missing', {}, { indent: 'normal', line_spacing: 'single', paragraph_spacing: 'half', align: 'left' }],
    ['partial', { default_paragraph_style: { align: 'justify' } }, { indent: 'normal', line_spacing: 'single', paragraph_spacing: 'half', align: 'justify' }],
    ['invalid', { default_paragraph_style: { align: 'sideways' } }, { indent: 'normal', line_spacing: 'single', paragraph_spacing: 'half', align: 'left' }],
  ])('paragraph style when %s', (_, profile, style) => {
    expect(paragraphStyleChoice(profile)).toEqual(style)
  })
})

describe('contact', () => {
  it('fills missing fields with empty texts', () => {
    expect(contactFields({ contact: { phone: '555' } })).toEqual({ author: '', address: '', phone: '555', email: '' })
    expect(contactFields(null)).toEqual({ author: '', address: '', phone: '', email: '' })
  })

  it.each([
    ['all cleared', { author: '', address: '  ', phone: '\n', email: '' }, {}],
    ['trimmed, blanks left out', { author: ' A. Writer ', address: 'Lane 1\nTown\n', phone: '  ', email: 'a@w.org' }, { author: 'A. Writer', address: 'Lane 1\nTown', email: 'a@w.org' }],
  ])('patch when %s', (_, fields, patch) => {
    expect(contactPatch(fields)).toEqual(patch)
  })
})
