// The sealed envelope: stored story text as gzip, encrypted with AES-256-GCM when the story has a key.
import { Gunzip, gunzipSync, gzipSync } from 'fflate'
import { bytesToBase64, base64ToBytes } from './base64'
import { gunzipSmall } from './small-gunzip'
import { isStoredContent, type StoredContent } from './schema'

export const SEALED_FORMAT = 'inkwold-sealed'
export const SEALED_VERSION = 1

/**
 * The most one envelope may expand to when opened. Real blocks and metadata are far smaller; envelopes also come
 * from other writers (shared packs), so a small gzip bomb must not be able to exhaust the page's memory.
 */
export const MAX_OPENED_BYTES = 64 * 1024 * 1024

export interface SealedEnvelope {
  format: typeof SEALED_FORMAT
  version: number
  compression: 'gzip'
  cipher: 'none' | 'aes-256-gcm'
  /** Only with "aes-256-gcm". */
  iv?: string
  data: string
}

const CRYPTO_UNAVAILABLE = 'app/crypto-unavailable: this environment lacks CompressionStream or WebCrypto'
const STORY_LOCKED = 'app/story-locked: content is encrypted and no key is unlocked'
const TOO_LARGE = `Sealed envelope expands beyond the ${MAX_OPENED_BYTES / 1024 / 1024} MiB limit and was not opened`
const NOT_CONTENT = 'Sealed envelope did not contain valid story content'
const NOT_TEXT = 'Sealed envelope did not contain text'

const IV_BYTES = 12

export function assertCryptoAvailable(): void {
  if (typeof CompressionStream !== 'function' || typeof DecompressionStream !== 'function'
    || typeof globalThis.crypto?.subtle !== 'object') {
    throw new Error(CRYPTO_UNAVAILABLE)
  }
}

export function isSealed(value: unknown): value is SealedEnvelope {
  if (typeof value !== 'object' || value === null) return false
  const v = value as Record<string, unknown>
  const ivOk = v.cipher === 'none' ? !('iv' in v)
    : v.cipher === 'aes-256-gcm' && typeof v.iv === 'string' && v.iv !== ''
  return v.format === SEALED_FORMAT
    && typeof v.version === 'number' && v.version <= SEALED_VERSION
    && v.compression === 'gzip'
    && ivOk
    && typeof v.data === 'string' && v.data !== ''
}

export function isLockedError(error: unknown): boolean {
  const message = (error as { message?: unknown } | null)?.message
  return typeof message === 'string' && message.startsWith('app/story-locked')
}

/**
 * Compressed in the page's own thread, at once: a save seals each changed block, and a compression stream takes
 * several turns of the page's event loop (milliseconds each, more on a busy page) for a paragraph's few hundred bytes.
 */
function gzip(bytes: Uint8Array<ArrayBuffer>): Uint8Array<ArrayBuffer> {
  return gzipSync(bytes) as Uint8Array<ArrayBuffer>
}

/** Deflate expands its input at most about 1032 times: smaller input than this cannot pass the limit. */
const SURELY_WITHIN_LIMIT = Math.floor(MAX_OPENED_BYTES / 1032)

/**
 * Opened in the page's own thread, at once: a chapter opens thousands of small blocks, and a decompression stream
 * per block costs far more in setting up than in inflating. A block is read by the small inflater; what it cannot
 * vouch for, by the general one. Input that could expand past the limit is inflated piece by piece and given up as
 * soon as it does.
 */
function gunzip(bytes: Uint8Array<ArrayBuffer>): Uint8Array {
  if (bytes.byteLength <= SURELY_WITHIN_LIMIT) return gunzipSmall(bytes) ?? gunzipSync(bytes)
  const chunks: Uint8Array[] = []
  let total = 0
  const inflater = new Gunzip((chunk) => {
    total += chunk.byteLength
    if (total > MAX_OPENED_BYTES) throw new Error(TOO_LARGE)
    chunks.push(chunk)
  })
  inflater.push(bytes, true)
  const out = new Uint8Array(total)
  let offset = 0
  for (const chunk of chunks) {
    out.set(chunk, offset)
    offset += chunk.byteLength
  }
  return out
}

/** Seals any JSON value; with a key it is encrypted under a fresh IV, without one it is only compressed. */
export async function sealEnvelope(value: unknown, key: CryptoKey | null): Promise<SealedEnvelope> {
  assertCryptoAvailable()
  const compressed = gzip(new TextEncoder().encode(JSON.stringify(value)))
  if (!key) return { format: SEALED_FORMAT, version: SEALED_VERSION, compression: 'gzip', cipher: 'none', data: bytesToBase64(compressed) }
  const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES))
  const encrypted = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, compressed)
  return {
    format: SEALED_FORMAT,
    version: SEALED_VERSION,
    compression: 'gzip',
    cipher: 'aes-256-gcm',
    iv: bytesToBase64(iv),
    data: bytesToBase64(new Uint8Array(encrypted)),
  }
}

/** Decoding without streaming keeps nothing between calls, so one decoder serves every envelope. */
const utf8 = new TextDecoder()

const parseOpened = (compressed: Uint8Array<ArrayBuffer>): unknown => JSON.parse(utf8.decode(gunzip(compressed)))

/**
 * Opens an envelope (test it with `isSealed` first). Encrypted content without a key throws the locked error; a wrong
 * key or damaged bytes pass on the platform's decryption error.
 */
export async function openEnvelope(envelope: SealedEnvelope, key: CryptoKey | null): Promise<unknown> {
  const [value] = await openEnvelopes([envelope], key)
  return value
}

/**
 * Opens many envelopes, answering their values in the same order, each as `openEnvelope` would. A chapter opens
 * thousands of blocks: those without a cipher are opened one after another in this turn, with no promise of their
 * own. The first envelope in the list that fails before any decryption fails them all; decryption comes after.
 */
export async function openEnvelopes(envelopes: readonly SealedEnvelope[], key: CryptoKey | null): Promise<unknown[]> {
  assertCryptoAvailable()
  const values: unknown[] = new Array(envelopes.length)
  // Started only once every envelope has been read, so that none is left running when a later one fails.
  const decryptions: (() => Promise<void>)[] = []
  envelopes.forEach((envelope, index) => {
    const payload = base64ToBytes(envelope.data)
    if (envelope.cipher !== 'aes-256-gcm') {
      values[index] = parseOpened(payload)
      return
    }
    if (!key) throw new Error(STORY_LOCKED)
    const iv = base64ToBytes(envelope.iv ?? '')
    decryptions.push(async () => {
      values[index] = parseOpened(new Uint8Array(await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, payload)))
    })
  })
  await Promise.all(decryptions.map((decrypt) => decrypt()))
  return values
}

export function sealContent(content: StoredContent, key: CryptoKey | null): Promise<SealedEnvelope> {
  return sealEnvelope(content, key)
}

export async function openContent(envelope: SealedEnvelope, key: CryptoKey | null): Promise<StoredContent> {
  const value = await openEnvelope(envelope, key)
  if (!isStoredContent(value)) throw new Error(NOT_CONTENT)
  return value
}

export function sealString(text: string, key: CryptoKey | null): Promise<SealedEnvelope> {
  return sealEnvelope(text, key)
}

export async function openString(envelope: SealedEnvelope, key: CryptoKey | null): Promise<string> {
  const value = await openEnvelope(envelope, key)
  if (typeof value !== 'string') throw new Error(NOT_TEXT)
  return value
}

/** Opens sealed stored content; anything else (plain stored content) is returned as it is. */
export async function openIfSealed(value: unknown, key: CryptoKey | null): Promise<unknown> {
  return isSealed(value) ? openContent(value, key) : value
}

/** `openIfSealed` over a list, its sealed values opened together (see `openEnvelopes`). */
export async function openEachIfSealed(values: readonly unknown[], key: CryptoKey | null): Promise<unknown[]> {
  const opened = await openEnvelopes(values.filter(isSealed), key)
  let next = 0
  return values.map((value) => {
    if (!isSealed(value)) return value
    const content = opened[next++]
    if (!isStoredContent(content)) throw new Error(NOT_CONTENT)
    return content
  })
}
