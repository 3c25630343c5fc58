// The story's book metadata between its stored form (a plain object, or in a protected story a sealed envelope
// of its JSON text) and the object the page edits.
import { BOOK_META_KEYS, isSealed, type BookMeta } from '@library/model'

/** Only the book's own keys with text values; anything else in a stored object has no field to show it in. */
function pickBookMeta(value: unknown): BookMeta {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {}
  const meta: BookMeta = {}
  for (const key of BOOK_META_KEYS) {
    const text = (value as Record<string, unknown>)[key]
    if (typeof text === 'string') meta[key] = text
  }
  return meta
}

/** The opened book metadata; nothing stored, or a sealed form that cannot be opened or read, gives none. */
export async function readBookMeta(stored: unknown, openText: (value: unknown) => Promise<string>): Promise<BookMeta> {
  if (stored === null || stored === undefined) return {}
  if (!isSealed(stored)) return pickBookMeta(stored)
  try {
    return pickBookMeta(JSON.parse(await openText(stored)))
  } catch {
    return {}
  }
}

/**
 * The stored form of the book metadata: sealed JSON text in a protected story (also when empty), else the object
 * itself or null when it holds nothing.
 */
export async function sealBookMeta(
  meta: BookMeta, encrypted: boolean, sealText: (text: string) => Promise<unknown>,
): Promise<unknown> {
  if (!encrypted) return Object.keys(meta).length > 0 ? meta : null
  const sealed = await sealText(JSON.stringify(meta))
  // Without the story key the sealer hands the text back: a protected story never stores it in the clear.
  if (!isSealed(sealed)) throw new Error('app/story-locked: book metadata needs the story key')
  return sealed
}
