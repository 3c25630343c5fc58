// Colour themes. The UI kit always stays in its "dark" theme; a theme rewrites that theme's colour
// variables (and four of our own tokens) in one unlayered style element placed last in the head, so it wins
// over the entry style sheet and the UI kit's layered theme and applies at once, without a reload.
import { ensureStyleElement } from '../style-nonce'

export interface AppTheme {
  id: string
  label: string
  /** UI-kit colour variables, as "r,g,b" triples. */
  colors: Record<string, string>
  /** `--iw-*` tokens for :root, plus the UI kit's border colour. */
  tokens: Record<string, string>
}

export const DEFAULT_THEME_ID = 'ink-gold'
export const THEME_KEY = 'iw-theme'
export const THEME_STYLE_ID = 'iw-theme-style'

const COLOR_NAMES = [
  'background', 'surface', 'surface-variant', 'on-surface-variant', 'primary', 'on-primary', 'primary-darken-1',
  'on-primary-darken-1', 'on-background', 'on-surface', 'info', 'on-info',
] as const

const TOKEN_NAMES = ['--iw-splash-bg', '--iw-splash-fg', '--iw-manuscript-sheet', '--v-border-color'] as const

/** One row per theme: the twelve colours, then the four tokens, in the order of the name lists above. */
function theme(id: string, label: string, values: string[]): AppTheme {
  const colors = Object.fromEntries(COLOR_NAMES.map((name, i) => [name, values[i]!]))
  const tokens = Object.fromEntries(TOKEN_NAMES.map((name, i) => [name, values[COLOR_NAMES.length + i]!]))
  return { id, label, colors, tokens }
}

export const APP_THEMES: readonly AppTheme[] = [
  theme('ink-gold', 'Ink & Gold', [
    '26,20,10', '36,28,14', '84,62,22', '255,238,213', '235,169,42', '26,20,10', '116,83,27', '255,238,213',
    '255,238,213', '255,238,213', '100,181,246', '26,20,10',
    '26,20,10', '255,238,213', '40,31,16', '255, 238, 213',
  ]),
  theme('midnight', 'Midnight', [
    '18,29,41', '25,39,54', '43,79,97', '255,255,255', '187,134,252', '255,255,255', '55,0,179', '255,255,255',
    '255,255,255', '255,255,255', '33,150,243', '255,255,255',
    '18,29,41', '255,255,255', '28,42,58', '255, 255, 255',
  ]),
  theme('parchment', 'Parchment', [
    '253,249,241', '255,253,248', '240,226,198', '59,45,20', '116,83,27', '255,238,213', '84,62,22', '255,238,213',
    '59,45,20', '59,45,20', '25,118,210', '255,255,255',
    '253,249,241', '59,45,20', '252,246,234', '89, 70, 35',
  ]),
  theme('skylight', 'Skylight', [
    '234,241,246', '248,251,253', '197,216,228', '24,38,50', '43,79,97', '255,255,255', '18,29,41', '255,255,255',
    '24,38,50', '24,38,50', '25,118,210', '255,255,255',
    '234,241,246', '24,38,50', '231,239,246', '43, 79, 97',
  ]),
  theme('onyx', 'Onyx', [
    '0,0,0', '18,18,18', '48,48,48', '255,255,255', '255,255,255', '0,0,0', '200,200,200', '0,0,0',
    '255,255,255', '255,255,255', '144,202,249', '0,0,0',
    '0,0,0', '255,255,255', '13,13,13', '255, 255, 255',
  ]),
  theme('chalk', 'Chalk', [
    '244,244,244', '255,255,255', '228,228,228', '0,0,0', '0,0,0', '255,255,255', '60,60,60', '255,255,255',
    '0,0,0', '0,0,0', '13,71,161', '255,255,255',
    '244,244,244', '0,0,0', '255,255,255', '0, 0, 0',
  ]),
]

export function getTheme(id: string | null | undefined): AppTheme {
  return APP_THEMES.find((t) => t.id === id) ?? APP_THEMES.find((t) => t.id === DEFAULT_THEME_ID)!
}

/** The style sheet text of a theme: its colours (and the border colour) for the UI kit, its tokens for :root. */
export function themeCss(theme: AppTheme): string {
  const colorLines = Object.entries(theme.colors).map(([name, value]) => `--v-theme-${name}: ${value};`)
  const rootLines: string[] = []
  for (const [name, value] of Object.entries(theme.tokens)) {
    ;(name.startsWith('--iw-') ? rootLines : colorLines).push(`${name}: ${value};`)
  }
  return `.v-theme--dark {\n${colorLines.join('\n')}\n}\n:root {\n${rootLines.join('\n')}\n}`
}

export function applyTheme(theme: AppTheme): void {
  const style = ensureStyleElement(THEME_STYLE_ID)
  document.head.appendChild(style)
  style.textContent = themeCss(theme)
}
