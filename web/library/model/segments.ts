// Segment kinds, chapter colours and chapter facts.

export const SegmentKind = {
  CHAPTER: 'chapter',
  SCENE: 'scene',
  FRONT_MATTER: 'front-matter',
  STORY_PACK: 'story-pack',
} as const
export type SegmentKind = typeof SegmentKind[keyof typeof SegmentKind]

export function isSegmentKind(value: unknown): value is SegmentKind {
  return typeof value === 'string' && (Object.values(SegmentKind) as string[]).includes(value)
}

export interface ChapterColor { id: string, label: string, hex: string }

export const CHAPTER_COLORS: readonly ChapterColor[] = [
  { id: 'gold', label: 'Gold', hex: '#eba92a' },
  { id: 'ember', label: 'Ember', hex: '#e07a5f' },
  { id: 'moss', label: 'Moss', hex: '#81b29a' },
  { id: 'sky', label: 'Sky', hex: '#64b5f6' },
  { id: 'violet', label: 'Violet', hex: '#b39ddb' },
  { id: 'rose', label: 'Rose', hex: '#f48fb1' },
  { id: 'sand', label: 'Sand', hex: '#d7ccc8' },
  { id: 'slate', label: 'Slate', hex: '#90a4ae' },
]

export function chapterColor(id: unknown): ChapterColor | null {
  return CHAPTER_COLORS.find((color) => color.id === id) ?? null
}

export function isChapterColor(value: unknown): value is string {
  return typeof value === 'string' && chapterColor(value) !== null
}

export const META_MAX_ENTRIES = 12
export const META_KEY_MAX = 40
export const META_VALUE_MAX = 200

/** A chapter's facts: short key and value texts shown on the chapter rail and the plan. */
export type SegmentMeta = Record<string, string>

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/**
 * Trimmed facts without the blank ones, or null when the value breaks a limit. The entry count is taken before blanks
 * are dropped; of keys that trim to the same text, the last value wins.
 */
export function parseSegmentMeta(value: unknown): SegmentMeta | null {
  if (!isPlainObject(value)) return null
  const entries = Object.entries(value)
  if (entries.length > META_MAX_ENTRIES) return null
  // A Map, so that any key the author typed (even "__proto__") stays an ordinary fact.
  const meta = new Map<string, string>()
  for (const [rawKey, rawValue] of entries) {
    if (typeof rawValue !== 'string') return null
    const key = rawKey.trim()
    const text = rawValue.trim()
    if (key === '' || text === '') continue
    if (key.length > META_KEY_MAX || text.length > META_VALUE_MAX) return null
    meta.set(key, text)
  }
  return Object.fromEntries(meta)
}

/** "1,234 words · Place: Harbour · POV: Ann" (the word count grouped for the reader's locale). */
export function segmentSummary(segment: { word_count: number, meta?: SegmentMeta | null }): string {
  const facts = Object.entries(segment.meta ?? {}).map(([key, value]) => `${key}: ${value}`)
  return [`${segment.word_count.toLocaleString()} words`, ...facts].join(' · ')
}
