import { describe, expect, it } from 'vitest'
import { isValidDisplayName, isValidEmail, isValidMessage } from './validators'

describe('validators', () => {
  it.each([
    ['a@b.c', true],
    ['writer@mail.example.org', true],
    ['writer@example', false],
    ['wri ter@example.org', false],
    ['writer@exa@mple.org', false],
    [' writer@example.org', false],
    ['', false],
  ])('isValidEmail(%j) is %s', (text, valid) => {
    expect(isValidEmail(text)).toBe(valid)
  })

  it.each([
    ['', false],
    ['A', true],
    ['x'.repeat(50), true],
    [' '.repeat(50), true],
    ['x'.repeat(51), false],
  ])('isValidDisplayName of %j is %s', (text, valid) => {
    expect(isValidDisplayName(text)).toBe(valid)
  })

  it.each([
    ['', true],
    ['x'.repeat(5000), true],
    ['x'.repeat(5001), false],
  ])('isValidMessage of length %#', (text, valid) => {
    expect(isValidMessage(text)).toBe(valid)
  })
})
