// Keys of encrypted account dictionaries: each has a random key of its own, wrapped under the account password and
// under the story key of every protected story it serves, so that any of them can open it.
import {
  KDF_ITERATIONS, assertCryptoAvailable, base64ToBytes, bytesToBase64, derivePasswordKey, generateStoryKey, isSealed,
  openEnvelope, parseDictionaryData, sealEnvelope, unwrapKey, wrapKey,
  type DictionaryData, type SealedEnvelope, type WrappedKey,
} from '@library/model'

export interface DictionaryEncryption {
  kdf: { algo: 'PBKDF2-SHA256', iterations: number, salt: string }
  wrapped_account: WrappedKey
  /** Story id → the dictionary key wrapped under that story's key. */
  wrapped_stories: Record<string, WrappedKey>
}

const SALT_BYTES = 16
const NOT_DICTIONARY_DATA = 'Dictionary envelope did not contain valid dictionary data'

/** A new dictionary key wrapped under the account password and under each given story's key. */
export async function createDictionaryEncryption(
  accountPassword: string, storyKeys: ReadonlyMap<string, CryptoKey>,
): Promise<{ record: DictionaryEncryption, key: CryptoKey }> {
  assertCryptoAvailable()
  const key = await generateStoryKey()
  const salt = crypto.getRandomValues(new Uint8Array(SALT_BYTES))
  const accountKey = await derivePasswordKey(accountPassword, salt, KDF_ITERATIONS)
  const record: DictionaryEncryption = {
    kdf: { algo: 'PBKDF2-SHA256', iterations: KDF_ITERATIONS, salt: bytesToBase64(salt) },
    wrapped_account: await wrapKey(key, accountKey),
    wrapped_stories: {},
  }
  for (const [storyId, storyKey] of storyKeys) record.wrapped_stories[storyId] = await wrapKey(key, storyKey)
  return { record, key }
}

export async function unwrapDictionaryKeyForStory(record: DictionaryEncryption, storyId: string, storyKey: CryptoKey): Promise<CryptoKey> {
  const wrapped = record.wrapped_stories?.[storyId]
  if (!wrapped) throw new Error(`Dictionary has no wrap for story ${storyId}`)
  return unwrapKey(wrapped, storyKey)
}

/** Uses the record's own salt and iteration count; a wrong password fails the tag check with the platform's error. */
export async function unwrapDictionaryKeyWithPassword(record: DictionaryEncryption, accountPassword: string): Promise<CryptoKey> {
  const passwordKey = await derivePasswordKey(accountPassword, base64ToBytes(record.kdf.salt), record.kdf.iterations)
  return unwrapKey(record.wrapped_account, passwordKey)
}

/** A copy with the story's wrap added or replaced. */
export async function addDictionaryStoryWrap(
  record: DictionaryEncryption, key: CryptoKey, storyId: string, storyKey: CryptoKey,
): Promise<DictionaryEncryption> {
  const wrapped = await wrapKey(key, storyKey)
  return { ...record, wrapped_stories: { ...record.wrapped_stories, [storyId]: wrapped } }
}

/** A copy without the story's wrap. */
export function removeDictionaryStoryWrap(record: DictionaryEncryption, storyId: string): DictionaryEncryption {
  const { [storyId]: _removed, ...rest } = record.wrapped_stories ?? {}
  return { ...record, wrapped_stories: rest }
}

/** Encrypted with a key; without one the data stays plain (never an envelope with cipher "none"). */
export async function sealDictionaryData(data: DictionaryData, key: CryptoKey | null): Promise<DictionaryData | SealedEnvelope> {
  return key ? sealEnvelope(data, key) : data
}

/** Opens stored data, sealed or plain, and validates it; encrypted data without a key throws the locked error. */
export async function openDictionaryData(stored: unknown, key: CryptoKey | null): Promise<DictionaryData> {
  const value = isSealed(stored) ? await openEnvelope(stored, key) : stored
  const data = parseDictionaryData(value)
  if (!data) throw new Error(NOT_DICTIONARY_DATA)
  return data
}
