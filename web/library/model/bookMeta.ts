// Book metadata, the title-page fields and how each field's value is found.

export const BOOK_META_KEYS = ['author', 'address', 'phone', 'email', 'genre', 'copyright_year', 'isbn'] as const
export type BookMetaKey = typeof BOOK_META_KEYS[number]
export type BookMeta = Partial<Record<BookMetaKey, string>>

export const BOOK_META_MAX = 200
export const BOOK_META_ADDRESS_MAX = 500

/** Book fields that the profile's contact also holds; it stands in for them on the title page. */
export const CONTACT_KEYS = ['author', 'address', 'phone', 'email'] as const
export type Contact = Partial<Record<typeof CONTACT_KEYS[number], string>>

export const TITLE_PAGE_FIELDS: readonly { id: string, label: string }[] = [
  { id: 'title', label: 'Story title' },
  { id: 'author', label: 'Author' },
  { id: 'address', label: 'Address' },
  { id: 'phone', label: 'Phone' },
  { id: 'email', label: 'Email' },
  { id: 'genre', label: 'Genre' },
  { id: 'copyright_year', label: 'Copyright year' },
  { id: 'isbn', label: 'ISBN' },
  { id: 'word_count', label: 'Word count' },
]

function isBookMetaKey(key: string): key is BookMetaKey {
  return (BOOK_META_KEYS as readonly string[]).includes(key)
}

/** The trimmed, non-empty values of a plain book-metadata object, or null when any key or value is not allowed. */
export function parseBookMeta(value: unknown): BookMeta | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null
  const meta: BookMeta = {}
  for (const [key, raw] of Object.entries(value)) {
    if (!isBookMetaKey(key) || typeof raw !== 'string') return null
    const text = raw.trim()
    if (text === '') continue
    if (text.length > (key === 'address' ? BOOK_META_ADDRESS_MAX : BOOK_META_MAX)) return null
    meta[key] = text
  }
  return meta
}

/** A word count rounded to the nearest step of "100", "500" or "1000" (halves up); any other rounding is exact. */
export function roundWordCount(count: number, round: string | null | undefined): number {
  const step = round === '100' || round === '500' || round === '1000' ? Number(round) : 0
  return step ? Math.round(count / step) * step : count
}

export interface TitlePageContext {
  title: string
  totalWords: number
  bookMeta: BookMeta
  contact: Contact | null
}

/** The text a title-page field shows; book values win, the profile contact fills the gaps it can. */
export function titlePageValue(field: string, round: string | null | undefined, context: TitlePageContext): string {
  if (field === 'title') return context.title
  if (field === 'word_count') return roundWordCount(context.totalWords, round).toLocaleString('en-US')
  const own = isBookMetaKey(field) ? context.bookMeta[field] : undefined
  if (own) return own
  if ((CONTACT_KEYS as readonly string[]).includes(field)) return context.contact?.[field as keyof Contact] ?? ''
  return ''
}
