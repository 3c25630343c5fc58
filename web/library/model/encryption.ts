// Story protection: a random story key wrapped under the story password and, optionally, the account password.
import { base64ToBytes, bytesToBase64 } from './base64'
import { assertCryptoAvailable } from './envelope'

/** Iterations written into every new or re-wrapped record. */
export const KDF_ITERATIONS = 600_000
/** The iteration counts an imported record may carry. */
export const MIN_KDF_ITERATIONS = 100_000
export const MAX_KDF_ITERATIONS = 10_000_000

const SALT_BYTES = 16
const IV_BYTES = 12
const NO_RECOVERY = 'This story has no account-password recovery'

/** A key encrypted with AES-256-GCM: base64 IV and base64 ciphertext with its tag. */
export interface WrappedKey { iv: string, data: string }

export interface StoryEncryption {
  mode: 'password' | 'password_recovery'
  kdf: { algo: 'PBKDF2-SHA256', iterations: number, salt: string }
  wrapped_pw: WrappedKey
  /** Only in "password_recovery"; derived with `kdf.iterations`, which it has no copy of. */
  recovery?: { salt: string, wrapped_key: WrappedKey }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null
}

function isText(value: unknown): value is string {
  return typeof value === 'string' && value !== ''
}

function isWrappedKey(value: unknown): boolean {
  return isObject(value) && isText(value.iv) && isText(value.data)
}

/** The shape test applied to a record that arrives in an imported bundle; lengths and base64 are not checked. */
export function isStoryEncryption(value: unknown): value is StoryEncryption {
  if (!isObject(value) || !isObject(value.kdf) || !isWrappedKey(value.wrapped_pw)) return false
  const { kdf, recovery } = value
  const kdfOk = kdf.algo === 'PBKDF2-SHA256'
    && Number.isInteger(kdf.iterations)
    && (kdf.iterations as number) >= MIN_KDF_ITERATIONS && (kdf.iterations as number) <= MAX_KDF_ITERATIONS
    && isText(kdf.salt)
  if (!kdfOk) return false
  if (value.mode === 'password') return !('recovery' in value)
  return value.mode === 'password_recovery'
    && isObject(recovery) && isText(recovery.salt) && isWrappedKey(recovery.wrapped_key)
}

function randomBytes(count: number): Uint8Array<ArrayBuffer> {
  return crypto.getRandomValues(new Uint8Array(count))
}

/** PBKDF2-SHA-256 over the password exactly as typed (no trimming or normalisation). */
export async function derivePasswordKey(password: string, salt: Uint8Array<ArrayBuffer>, iterations: number): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveKey'])
  return crypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt, iterations },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  )
}

/** A new story key; extractable, because its raw bytes are what gets wrapped. */
export function generateStoryKey(): Promise<CryptoKey> {
  return crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, true, ['encrypt', 'decrypt'])
}

export async function wrapKey(key: CryptoKey, wrappingKey: CryptoKey): Promise<WrappedKey> {
  const raw = await crypto.subtle.exportKey('raw', key)
  const iv = randomBytes(IV_BYTES)
  const data = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, wrappingKey, raw)
  return { iv: bytesToBase64(iv), data: bytesToBase64(new Uint8Array(data)) }
}

/** A wrong wrapping key fails the tag check with the platform's error. */
export async function unwrapKey(wrapped: WrappedKey, wrappingKey: CryptoKey): Promise<CryptoKey> {
  const raw = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: base64ToBytes(wrapped.iv) }, wrappingKey, base64ToBytes(wrapped.data))
  return crypto.subtle.importKey('raw', raw, { name: 'AES-GCM' }, true, ['encrypt', 'decrypt'])
}

async function wrapUnderPassword(storyKey: CryptoKey, password: string, iterations: number): Promise<{ salt: string, wrapped: WrappedKey }> {
  const salt = randomBytes(SALT_BYTES)
  const wrapped = await wrapKey(storyKey, await derivePasswordKey(password, salt, iterations))
  return { salt: bytesToBase64(salt), wrapped }
}

async function recoveryWrap(storyKey: CryptoKey, accountPassword: string, iterations: number): Promise<NonNullable<StoryEncryption['recovery']>> {
  const { salt, wrapped } = await wrapUnderPassword(storyKey, accountPassword, iterations)
  return { salt, wrapped_key: wrapped }
}

/** Protects a story: a new key wrapped under the story password and, when given, the account password. */
export async function createStoryEncryption(storyPassword: string, accountPassword: string | null):
  Promise<{ record: StoryEncryption, key: CryptoKey }> {
  assertCryptoAvailable()
  const key = await generateStoryKey()
  const { salt, wrapped } = await wrapUnderPassword(key, storyPassword, KDF_ITERATIONS)
  const record: StoryEncryption = {
    mode: accountPassword === null ? 'password' : 'password_recovery',
    kdf: { algo: 'PBKDF2-SHA256', iterations: KDF_ITERATIONS, salt },
    wrapped_pw: wrapped,
  }
  if (accountPassword !== null) record.recovery = await recoveryWrap(key, accountPassword, KDF_ITERATIONS)
  return { record, key }
}

export async function unlockWithPassword(record: StoryEncryption, storyPassword: string): Promise<CryptoKey> {
  const key = await derivePasswordKey(storyPassword, base64ToBytes(record.kdf.salt), record.kdf.iterations)
  return unwrapKey(record.wrapped_pw, key)
}

export async function unlockWithRecovery(record: StoryEncryption, accountPassword: string): Promise<CryptoKey> {
  if (!record.recovery) throw new Error(NO_RECOVERY)
  const key = await derivePasswordKey(accountPassword, base64ToBytes(record.recovery.salt), record.kdf.iterations)
  return unwrapKey(record.recovery.wrapped_key, key)
}

/**
 * Changes the story password. The story key (and so the content) stays the same; the count moves to the current one,
 * which leaves a recovery wrap made with another count unopenable until `addRecovery` repairs it.
 */
export async function rewrapPassword(record: StoryEncryption, storyKey: CryptoKey, newPassword: string): Promise<StoryEncryption> {
  const { salt, wrapped } = await wrapUnderPassword(storyKey, newPassword, KDF_ITERATIONS)
  return { ...record, kdf: { ...record.kdf, iterations: KDF_ITERATIONS, salt }, wrapped_pw: wrapped }
}

/** Adds, or repairs, the account-password wrap with the record's own iteration count. */
export async function addRecovery(record: StoryEncryption, storyKey: CryptoKey, accountPassword: string): Promise<StoryEncryption> {
  const recovery = await recoveryWrap(storyKey, accountPassword, record.kdf.iterations)
  return { ...record, mode: 'password_recovery', recovery }
}
