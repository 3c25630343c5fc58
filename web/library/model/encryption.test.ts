import { describe, expect, it } from 'vitest'
import {
  KDF_ITERATIONS, addRecovery, createStoryEncryption, derivePasswordKey, generateStoryKey, isStoryEncryption,
  rewrapPassword, unlockWithPassword, unlockWithRecovery, unwrapKey, wrapKey, type StoryEncryption,
} from '@library/model/encryption'
import { openEnvelope, sealEnvelope } from '@library/model/envelope'
import { storyKeyRing } from '@library/model/keyRing'

// The lowest accepted count keeps tests quick where the count is not the point; records made by
// createStoryEncryption and rewrapPassword always cost the full 600,000, hence the longer timeouts there.
const FAST = 100_000
const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64')

/** A record built with a chosen iteration count, as an older writer or an import might carry it. */
async function recordWith(iterations: number, storyPassword: string, accountPassword?: string) {
  const key = await generateStoryKey()
  const salt = crypto.getRandomValues(new Uint8Array(16))
  const record: StoryEncryption = {
    mode: accountPassword ? 'password_recovery' : 'password',
    kdf: { algo: 'PBKDF2-SHA256', iterations, salt: b64(salt) },
    wrapped_pw: await wrapKey(key, await derivePasswordKey(storyPassword, salt, iterations)),
  }
  if (accountPassword) {
    const recoverySalt = crypto.getRandomValues(new Uint8Array(16))
    record.recovery = {
      salt: b64(recoverySalt),
      wrapped_key: await wrapKey(key, await derivePasswordKey(accountPassword, recoverySalt, iterations)),
    }
  }
  return { record, key }
}

async function sameKey(a: CryptoKey, b: CryptoKey) {
  return b64(new Uint8Array(await crypto.subtle.exportKey('raw', a))) === b64(new Uint8Array(await crypto.subtle.exportKey('raw', b)))
}

describe('story encryption', () => {
  it('creates a record with recovery that both passwords open', async () => {
    const { record: encryption, key } = await createStoryEncryption('story pw', 'account pw')
    expect(Object.keys(encryption)).toEqual(['mode', 'kdf', 'wrapped_pw', 'recovery'])
    expect(encryption.mode).toBe('password_recovery')
    expect(encryption.kdf.iterations).toBe(KDF_ITERATIONS)
    expect(Buffer.from(encryption.kdf.salt, 'base64').length).toBe(16)
    expect(encryption.recovery!.salt).not.toBe(encryption.kdf.salt)
    expect(Buffer.from(encryption.wrapped_pw.data, 'base64').length).toBe(48)
    expect(isStoryEncryption(encryption)).toBe(true)
    expect(await sameKey(await unlockWithPassword(encryption, 'story pw'), key)).toBe(true)
    expect(await sameKey(await unlockWithRecovery(encryption, 'account pw'), key)).toBe(true)
  }, 60_000)

  it('creates a password-only record that refuses recovery and wrong passwords', async () => {
    const { record: encryption } = await createStoryEncryption('story pw', null)
    expect(encryption.mode).toBe('password')
    expect('recovery' in encryption).toBe(false)
    await expect(unlockWithRecovery(encryption, 'x')).rejects.toThrow('This story has no account-password recovery')
    await expect(unlockWithPassword(encryption, 'story pw ')).rejects.toThrow()
  }, 60_000)

  it('keeps the story key when the password changes; recovery of another count needs repair', async () => {
    const { record, key } = await recordWith(200_000, 'old', 'account')
    const content = await sealEnvelope('chapter text', key)
    const rewrapped = await rewrapPassword(record, key, 'new')
    expect(rewrapped.kdf.iterations).toBe(KDF_ITERATIONS)
    expect(rewrapped.kdf.salt).not.toBe(record.kdf.salt)
    expect(rewrapped.recovery).toEqual(record.recovery)
    expect(rewrapped.mode).toBe('password_recovery')
    expect(await openEnvelope(content, await unlockWithPassword(rewrapped, 'new'))).toBe('chapter text')
    await expect(unlockWithPassword(rewrapped, 'old')).rejects.toThrow()
    await expect(unlockWithRecovery(rewrapped, 'account')).rejects.toThrow()
    const repaired = await addRecovery(rewrapped, key, 'account')
    expect(await sameKey(await unlockWithRecovery(repaired, 'account'), key)).toBe(true)
  }, 60_000)

  it('adds recovery to a password-only record with its own count', async () => {
    const { record, key } = await recordWith(FAST, 'pw')
    const added = await addRecovery(record, key, 'account')
    expect(added.mode).toBe('password_recovery')
    expect(added.kdf).toEqual(record.kdf)
    expect(isStoryEncryption(added)).toBe(true)
    expect(await sameKey(await unlockWithRecovery(added, 'account'), key)).toBe(true)
  })

  it('wraps and unwraps a key, and fails with the wrong wrapping key', async () => {
    const key = await generateStoryKey()
    const salt = new Uint8Array(16)
    const wrapping = await derivePasswordKey('pw', salt, FAST)
    const wrapped = await wrapKey(key, wrapping)
    expect(await sameKey(await unwrapKey(wrapped, wrapping), key)).toBe(true)
    await expect(unwrapKey(wrapped, await derivePasswordKey('pW', salt, FAST))).rejects.toThrow()
  })

  const valid = {
    mode: 'password_recovery',
    kdf: { algo: 'PBKDF2-SHA256', iterations: 600_000, salt: 'c2FsdA==' },
    wrapped_pw: { iv: 'aXY=', data: 'ZA==' },
    recovery: { salt: 'cg==', wrapped_key: { iv: 'aXY=', data: 'ZA==' } },
  }
  const { recovery: _omit, ...passwordOnly } = { ...valid, mode: 'password' }
  it.each([
    ['a valid recovery record', valid, true],
    ['a valid password record', passwordOnly, true],
    ['the lowest count', { ...valid, kdf: { ...valid.kdf, iterations: 100_000 } }, true],
    ['the highest count', { ...valid, kdf: { ...valid.kdf, iterations: 10_000_000 } }, true],
    ['99,999 iterations', { ...valid, kdf: { ...valid.kdf, iterations: 99_999 } }, false],
    ['10,000,001 iterations', { ...valid, kdf: { ...valid.kdf, iterations: 10_000_001 } }, false],
    ['fractional iterations', { ...valid, kdf: { ...valid.kdf, iterations: 150_000.5 } }, false],
    ['a 4-byte salt', { ...valid, kdf: { ...valid.kdf, salt: 'AAAAAA==' } }, true],
    ['an empty salt', { ...valid, kdf: { ...valid.kdf, salt: '' } }, false],
    ['another algorithm', { ...valid, kdf: { ...valid.kdf, algo: 'scrypt' } }, false],
    ['password mode with recovery', { ...valid, mode: 'password' }, false],
    ['recovery mode without recovery', { ...passwordOnly, mode: 'password_recovery' }, false],
    ['a recovery wrap without data', { ...valid, recovery: { salt: 'cg==', wrapped_key: { iv: 'aXY=' } } }, false],
    ['a password wrap without iv', { ...valid, wrapped_pw: { data: 'ZA==' } }, false],
    ['another mode', { ...valid, mode: 'key' }, false],
    ['null', null, false],
  ])('isStoryEncryption: %s is %s', (_name, value, ok) => {
    expect(isStoryEncryption(value)).toBe(ok)
  })
})

describe('key ring', () => {
  it('forgets every key and the account password on clear', async () => {
    const key = await generateStoryKey()
    storyKeyRing.set('s1', key)
    storyKeyRing.set('s2', key)
    storyKeyRing.setAccountPassword('pw')
    expect(storyKeyRing.get('s1')).toBe(key)
    storyKeyRing.delete('s2')
    expect(storyKeyRing.get('s2')).toBeNull()
    storyKeyRing.clear()
    expect([storyKeyRing.get('s1'), storyKeyRing.get('s2'), storyKeyRing.getAccountPassword()]).toEqual([null, null, null])
    expect(Object.keys(storyKeyRing)).not.toContain('keys')
    expect(JSON.stringify(storyKeyRing)).toBe('{}')
  })
})
