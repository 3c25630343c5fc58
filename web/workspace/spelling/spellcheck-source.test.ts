// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  FOREIGN_SPELLCHECK_SEEN_KEY, SPELLCHECK_SOURCE_KEY, foreignNoticeSilenced, readSpellcheckSource, silenceForeignNotice,
  spellcheckAttributes, spellcheckSourceOptions, writeSpellcheckSource,
} from './spellcheck-source'

afterEach(() => {
  vi.restoreAllMocks()
  localStorage.clear()
  delete (window as { __INKWOLD_IPC__?: unknown }).__INKWOLD_IPC__
})

describe('spelling source in browser storage', () => {
  it.each([
    ['lexicon', 'lexicon'],
    ['platform', 'platform'],
    ['off', 'off'],
    [null, 'lexicon'],
    ['', 'lexicon'],
    ['Off', 'lexicon'],
    ['browser', 'lexicon'],
  ])('stored %j reads as %j', (stored, expected) => {
    if (stored !== null) localStorage.setItem(SPELLCHECK_SOURCE_KEY, stored)
    expect(readSpellcheckSource()).toBe(expected)
  })

  it('round-trips a choice and keeps working when storage throws', () => {
    writeSpellcheckSource('off')
    expect(localStorage.getItem(SPELLCHECK_SOURCE_KEY)).toBe('off')
    expect(readSpellcheckSource()).toBe('off')
    // A browser that blocks site storage throws as soon as the page reaches for it.
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => { throw new Error('denied') })
    expect(readSpellcheckSource()).toBe('lexicon')
    expect(() => writeSpellcheckSource('platform')).not.toThrow()
    expect(foreignNoticeSilenced()).toBe(false)
    expect(() => silenceForeignNotice()).not.toThrow()
  })

  it('silences the extension notice with any non-empty value', () => {
    expect(foreignNoticeSilenced()).toBe(false)
    localStorage.setItem(FOREIGN_SPELLCHECK_SEEN_KEY, 'yes')
    expect(foreignNoticeSilenced()).toBe(true)
    localStorage.clear()
    silenceForeignNotice()
    expect(localStorage.getItem(FOREIGN_SPELLCHECK_SEEN_KEY)).toBe('1')
  })
})

describe('spellcheckAttributes', () => {
  const keepOut = { spellcheck: 'false', 'data-gramm': 'false', 'data-gramm_editor': 'false', 'data-enable-grammarly': 'false' }
  it.each([
    ['lexicon', keepOut],
    ['off', keepOut],
    ['platform', { spellcheck: 'true' }],
  ] as const)('%s', (source, expected) => {
    expect(spellcheckAttributes(source)).toEqual(expected)
  })
})

describe('spellcheckSourceOptions', () => {
  it.each([
    [false, 'Browser & extensions', 'Grammarly, ProWritingAid, or your browser\'s own'],
    [true, 'System spellcheck', 'Your operating system\'s dictionary'],
  ])('under the desktop host: %s', (desktop, label, hint) => {
    if (desktop) (window as { __INKWOLD_IPC__?: unknown }).__INKWOLD_IPC__ = { invoke: async () => null }
    expect(spellcheckSourceOptions().map(({ value, label }) => [value, label])).toEqual([
      ['lexicon', 'Inkwold'], ['platform', label], ['off', 'Off'],
    ])
    expect(spellcheckSourceOptions()[1]!.hint).toBe(hint)
  })
})
