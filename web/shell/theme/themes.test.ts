// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest'
import { APP_THEMES, applyTheme, DEFAULT_THEME_ID, getTheme, THEME_STYLE_ID } from './themes'

beforeEach(() => {
  document.head.innerHTML = ''
})

describe('themes', () => {
  it('lists the six themes in menu order, each complete', () => {
    expect(APP_THEMES.map((t) => t.label)).toEqual(['Ink & Gold', 'Midnight', 'Parchment', 'Skylight', 'Onyx', 'Chalk'])
    for (const theme of APP_THEMES) {
      expect(Object.keys(theme.colors)).toHaveLength(12)
      expect(Object.keys(theme.tokens)).toEqual(['--iw-splash-bg', '--iw-splash-fg', '--iw-manuscript-sheet', '--v-border-color'])
    }
  })

  it.each([null, undefined, '', 'no-such-theme'])('falls back to the default for %j', (id) => {
    expect(getTheme(id).id).toBe(DEFAULT_THEME_ID)
  })

  it('writes colours and the border colour for the UI kit and the rest for :root', () => {
    applyTheme(getTheme('chalk'))
    const text = document.getElementById(THEME_STYLE_ID)!.textContent!
    expect(text.startsWith('.v-theme--dark {\n--v-theme-background: 244,244,244;\n--v-theme-surface: 255,255,255;\n')).toBe(true)
    expect(text).toContain('--v-theme-on-info: 255,255,255;\n--v-border-color: 0, 0, 0;\n}\n:root {\n')
    expect(text.endsWith(':root {\n--iw-splash-bg: 244,244,244;\n--iw-splash-fg: 0,0,0;\n--iw-manuscript-sheet: 255,255,255;\n}')).toBe(true)
  })

  it('keeps exactly one theme element, last in the head, carrying the served style nonce', () => {
    const served = document.createElement('style')
    served.setAttribute('nonce', 'n0nce')
    document.head.append(served)
    applyTheme(getTheme('midnight'))
    document.head.append(document.createElement('link'))
    applyTheme(getTheme('parchment'))
    const elements = document.querySelectorAll(`#${THEME_STYLE_ID}`)
    expect(elements).toHaveLength(1)
    expect(document.head.lastElementChild).toBe(elements[0])
    expect(elements[0]!.textContent).toContain('--v-theme-background: 253,249,241;')
    expect(elements[0]!.getAttribute('nonce')).toBe('n0nce')
  })
})
