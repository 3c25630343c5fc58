// The spelling source: who marks unknown words in the manuscript. Kept per browser profile; a storage that cannot
// be read or written falls back to our own engine and never stops the page.
import { isDesktopHost } from '@shell/ipc'

export type SpellcheckSource = 'lexicon' | 'platform' | 'off'

export const DEFAULT_SPELLCHECK_SOURCE: SpellcheckSource = 'lexicon'
export const SPELLCHECK_SOURCE_KEY = 'iw-spellcheck-source'
/** Any non-empty value silences the notice about another spell-checker for good. */
export const FOREIGN_SPELLCHECK_SEEN_KEY = 'iw-foreign-spellcheck-seen'

const SOURCES: readonly SpellcheckSource[] = ['lexicon', 'platform', 'off']

export function isSpellcheckSource(value: unknown): value is SpellcheckSource {
  return SOURCES.includes(value as SpellcheckSource)
}

function readStorage(key: string): string | null {
  if (typeof window === 'undefined') return null
  try {
    return window.localStorage.getItem(key)
  } catch {
    return null
  }
}

function writeStorage(key: string, value: string): void {
  if (typeof window === 'undefined') return
  try {
    window.localStorage.setItem(key, value)
  } catch {
    // A choice that cannot be stored still applies to the page that made it.
  }
}

export function readSpellcheckSource(): SpellcheckSource {
  const stored = readStorage(SPELLCHECK_SOURCE_KEY)
  return isSpellcheckSource(stored) ? stored : DEFAULT_SPELLCHECK_SOURCE
}

export function writeSpellcheckSource(source: SpellcheckSource): void {
  writeStorage(SPELLCHECK_SOURCE_KEY, source)
}

export function foreignNoticeSilenced(): boolean {
  return !!readStorage(FOREIGN_SPELLCHECK_SEEN_KEY)
}

export function silenceForeignNotice(): void {
  writeStorage(FOREIGN_SPELLCHECK_SEEN_KEY, '1')
}

/** The platform's checker: the operating system's under the desktop host, the browser's (and its extensions') elsewhere. */
export function spellcheckSourceLabel(): string {
  return isDesktopHost() ? 'System spellcheck' : 'Browser & extensions'
}

export function spellcheckSourceHint(): string {
  return isDesktopHost() ? 'Your operating system\'s dictionary' : 'Grammarly, ProWritingAid, or your browser\'s own'
}

/** Attributes of the editable element: with our own marks (or none) outside checkers are asked to stay away. */
export function spellcheckAttributes(source: SpellcheckSource): Record<string, string> {
  if (source === 'platform') return { spellcheck: 'true' }
  return { spellcheck: 'false', 'data-gramm': 'false', 'data-gramm_editor': 'false', 'data-enable-grammarly': 'false' }
}

export interface SpellcheckSourceOption { value: SpellcheckSource, label: string, hint: string, icon: string }

/** The choices of the status bar's spelling menu, in the order shown. */
export function spellcheckSourceOptions(): SpellcheckSourceOption[] {
  return [
    { value: 'lexicon', label: 'Inkwold', hint: 'Knows the words you teach each story', icon: 'mdi-book-open-variant' },
    { value: 'platform', label: spellcheckSourceLabel(), hint: spellcheckSourceHint(), icon: 'mdi-web' },
    { value: 'off', label: 'Off', hint: 'Nothing from Inkwold or your browser', icon: 'mdi-close-circle-outline' },
  ]
}
