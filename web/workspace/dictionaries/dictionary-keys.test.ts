import { describe, expect, it, vi } from 'vitest'
import { generateStoryKey, isSealed, sealEnvelope, type DictionaryData } from '@library/model'
import {
  addDictionaryStoryWrap, createDictionaryEncryption, openDictionaryData, removeDictionaryStoryWrap, sealDictionaryData,
  unwrapDictionaryKeyForStory, unwrapDictionaryKeyWithPassword,
} from './dictionary-keys'

// Every password wrap costs a 600,000-round key derivation; a busy machine running the whole suite needs time for them.
vi.setConfig({ testTimeout: 30_000 })

const data: DictionaryData = { entries: [{ word: 'Quorrin', pos: 'name', forms: [], generated: true, category: 19 }], dismissed: ['zzt'] }

/** The dictionary key opens what the other key sealed, and only then. */
async function sameKey(a: CryptoKey, b: CryptoKey): Promise<boolean> {
  return openDictionaryData(await sealDictionaryData(data, a), b).then(() => true, () => false)
}

describe('dictionary key wrapping', () => {
  it('wraps a new key under the account password and each story, and every wrap opens it', async () => {
    const [ashes, embers] = [await generateStoryKey(), await generateStoryKey()]
    const { record, key } = await createDictionaryEncryption('account secret', new Map([['ashes', ashes], ['embers', embers]]))
    expect(record.kdf).toMatchObject({ algo: 'PBKDF2-SHA256', iterations: 600_000 })
    expect(atob(record.kdf.salt)).toHaveLength(16)
    expect(Object.keys(record.wrapped_stories)).toEqual(['ashes', 'embers'])

    expect(await sameKey(key, await unwrapDictionaryKeyForStory(record, 'embers', embers))).toBe(true)
    expect(await sameKey(key, await unwrapDictionaryKeyWithPassword(record, 'account secret'))).toBe(true)
    await expect(unwrapDictionaryKeyWithPassword(record, 'wrong')).rejects.toThrow()
    await expect(unwrapDictionaryKeyForStory(record, 'ashes', embers)).rejects.toThrow()
    await expect(unwrapDictionaryKeyForStory(record, 'cinders', ashes)).rejects.toThrow('Dictionary has no wrap for story cinders')
  })

  it('adds, replaces and removes story wraps on copies', async () => {
    const story = await generateStoryKey()
    const { record, key } = await createDictionaryEncryption('pw', new Map([['ashes', story]]))
    const snapshot = structuredClone(record)

    const replaced = await addDictionaryStoryWrap(record, key, 'ashes', story)
    expect(replaced.wrapped_stories.ashes).not.toEqual(record.wrapped_stories.ashes)
    const other = await generateStoryKey()
    const added = await addDictionaryStoryWrap(replaced, key, 'embers', other)
    expect(Object.keys(added.wrapped_stories)).toEqual(['ashes', 'embers'])
    expect(await sameKey(key, await unwrapDictionaryKeyForStory(added, 'embers', other))).toBe(true)

    expect(removeDictionaryStoryWrap(added, 'ashes').wrapped_stories).toEqual({ embers: added.wrapped_stories.embers })
    expect(removeDictionaryStoryWrap(record, 'nobody')).toEqual(record)
    expect(record).toEqual(snapshot)
  })
})

describe('sealing and opening dictionary data', () => {
  it('seals with a key, keeps plain data plain, and opens both', async () => {
    const key = await generateStoryKey()
    const sealed = await sealDictionaryData(data, key)
    expect(isSealed(sealed) && sealed.cipher).toBe('aes-256-gcm')
    expect(await sealDictionaryData(data, null)).toBe(data)
    expect(await openDictionaryData(sealed, key)).toEqual(data)
    expect(await openDictionaryData(data, null)).toEqual(data)
    // Unencrypted envelopes from other writers are read too.
    expect(await openDictionaryData(await sealEnvelope(data, null), null)).toEqual(data)
  })

  it.each([
    ['encrypted data without a key', async () => sealDictionaryData(data, await generateStoryKey()), null, /^app\/story-locked/],
    ['an envelope holding no dictionary', async () => sealEnvelope(['not', 'data'], null), null, 'Dictionary envelope did not contain valid dictionary data'],
    ['plain data without dismissed words', async () => ({ entries: [] }), null, 'Dictionary envelope did not contain valid dictionary data'],
  ])('refuses %s', async (_case, make, key, error) => {
    await expect(openDictionaryData(await make(), key)).rejects.toThrow(error)
  })
})
