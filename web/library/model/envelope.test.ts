import { describe, expect, it } from 'vitest'
import { gunzipSync, gzipSync } from 'node:zlib'
import {
  MAX_OPENED_BYTES, isLockedError, isSealed, openContent, openEachIfSealed, openEnvelope, openEnvelopes, openIfSealed,
  openString, sealContent, sealEnvelope, sealString, type SealedEnvelope,
} from '@library/model/envelope'
import { generateStoryKey } from '@library/model/encryption'
import { wrapContent } from '@library/model/schema'

const fromBase64 = (text: string) => Buffer.from(text, 'base64')
const plainEnvelope = (bytes: Uint8Array): SealedEnvelope => ({
  format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'none', data: Buffer.from(bytes).toString('base64'),
})

describe('sealed envelope', () => {
  it('seals without a key as plain gzip of the JSON, with no iv member', async () => {
    const envelope = await sealEnvelope('abc', null)
    expect(Object.keys(envelope)).toEqual(['format', 'version', 'compression', 'cipher', 'data'])
    expect(envelope).toMatchObject({ format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'none' })
    expect(gunzipSync(fromBase64(envelope.data)).toString('utf8')).toBe('"abc"')
    expect(isSealed(envelope)).toBe(true)
    expect(await openEnvelope(envelope, null)).toBe('abc')
  })

  it('seals with a key under a fresh iv each time', async () => {
    const key = await generateStoryKey()
    const value = { text: 'The harbour at dawn — “quiet”.', n: [1, 2] }
    const [a, b] = await Promise.all([sealEnvelope(value, key), sealEnvelope(value, key)])
    expect(Object.keys(a)).toEqual(['format', 'version', 'compression', 'cipher', 'iv', 'data'])
    expect(a.cipher).toBe('aes-256-gcm')
    expect(fromBase64(a.iv!).length).toBe(12)
    expect(a.iv).not.toBe(b.iv)
    expect(a.data).not.toBe(b.data)
    expect(await openEnvelope(a, key)).toEqual(value)
    expect(await openEnvelope(b, key)).toEqual(value)
  })

  it('reports a missing key as locked and a wrong key as the platform error', async () => {
    const envelope = await sealEnvelope('secret', await generateStoryKey())
    const locked = await openEnvelope(envelope, null).catch((error: Error) => error)
    expect(locked).toEqual(new Error('app/story-locked: content is encrypted and no key is unlocked'))
    expect(isLockedError(locked)).toBe(true)
    const wrong = await openEnvelope(envelope, await generateStoryKey()).catch((error: Error) => error)
    expect(wrong).toBeInstanceOf(Error)
    expect(isLockedError(wrong)).toBe(false)
  })

  it('fails on damaged ciphertext', async () => {
    const key = await generateStoryKey()
    const envelope = await sealEnvelope('secret', key)
    const bytes = fromBase64(envelope.data)
    bytes[0]! ^= 1
    await expect(openEnvelope({ ...envelope, data: bytes.toString('base64') }, key)).rejects.toThrow()
  })

  it('round-trips a payload larger than one base64 slice', async () => {
    const text = Array.from({ length: 40_000 }, (_, i) => String.fromCharCode(33 + ((i * 7919) % 90))).join('')
    const envelope = await sealEnvelope(text, null)
    expect(fromBase64(envelope.data).toString('base64')).toBe(envelope.data)
    expect(await openEnvelope(envelope, null)).toBe(text)
  })

  it('refuses to expand past the limit, and opens large content below it', async () => {
    const bomb = plainEnvelope(gzipSync(Buffer.alloc(MAX_OPENED_BYTES + 1, 0x20)))
    expect(bomb.data.length).toBeLessThan(MAX_OPENED_BYTES / 100)
    await expect(openEnvelope(bomb, null)).rejects.toThrow(new Error('Sealed envelope expands beyond the 64 MiB limit and was not opened'))
    const large = 'a'.repeat(4 * 1024 * 1024)
    expect(await openEnvelope(await sealEnvelope(large, null), null)).toBe(large)
  }, 60_000) // expanding 64 MiB takes a few seconds on a busy machine

  const valid = { format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'aes-256-gcm', iv: 'aXY=', data: 'ZA==' }
  it.each([
    ['a valid encrypted envelope', valid, true],
    ['an older version', { ...valid, version: 0 }, true],
    ['version 2', { ...valid, version: 2 }, false],
    ['a version that is text', { ...valid, version: '1' }, false],
    ['another format', { ...valid, format: 'sealed' }, false],
    ['deflate', { ...valid, compression: 'deflate' }, false],
    ['another cipher', { ...valid, cipher: 'aes-128-gcm' }, false],
    ['AES without an iv', { ...valid, iv: undefined }, false],
    ['AES with an empty iv', { ...valid, iv: '' }, false],
    ['cipher none with an iv', { ...valid, cipher: 'none' }, false],
    ['cipher none with an undefined iv member', { ...valid, cipher: 'none', iv: undefined }, false],
    ['cipher none without iv', { format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'none', data: 'ZA==' }, true],
    ['empty data', { ...valid, data: '' }, false],
    ['null', null, false],
  ])('isSealed: %s is %s', (_name, value, sealed) => {
    expect(isSealed(value)).toBe(sealed)
  })

  it('passes unsealed values through openIfSealed', async () => {
    const stored = wrapContent({ type: 'paragraph' })
    const notSealed = { format: 'inkwold-sealed', version: 2, compression: 'gzip', cipher: 'none', data: 'x' }
    expect(await openIfSealed(notSealed, null)).toBe(notSealed)
    expect(await openIfSealed(stored, null)).toBe(stored)
    expect(await openIfSealed(await sealContent(stored, null), null)).toEqual(stored)
  })

  it('checks what content and string envelopes hold', async () => {
    const key = await generateStoryKey()
    expect(await openString(await sealString('note', key), key)).toBe('note')
    await expect(openString(await sealEnvelope({ a: 1 }, null), null)).rejects.toThrow('Sealed envelope did not contain text')
    const noVersion = { format: 'prosemirror', schema: 'inkwold-4', doc: { type: 'doc' } }
    await expect(openContent(await sealEnvelope(noVersion, key), key))
      .rejects.toThrow('Sealed envelope did not contain valid story content')
    await expect(openContent(await sealEnvelope('text', null), null))
      .rejects.toThrow('Sealed envelope did not contain valid story content')
  })
})

describe('opening envelopes together', () => {
  const texts = ['Salt on the sill.', 'The “lantern” swung.', 'Nets dried — slowly.']

  it('answers each value in order, plain and encrypted mixed, as opening each alone does', async () => {
    const key = await generateStoryKey()
    const envelopes = await Promise.all(texts.map((text, i) => sealEnvelope({ text }, i === 1 ? key : null)))
    const together = await openEnvelopes(envelopes, key)
    expect(together).toEqual(texts.map((text) => ({ text })))
    expect(together).toEqual(await Promise.all(envelopes.map((envelope) => openEnvelope(envelope, key))))
    expect(await openEnvelopes([], null)).toEqual([])
  })

  const damaged: [string, () => Promise<SealedEnvelope>, string | RegExp][] = [
    ['bytes that are not gzip', async () => plainEnvelope(new Uint8Array([1, 2, 3, 4])), /./],
    ['data that is not base64', async () => ({ ...plainEnvelope(gzipSync('"x"')), data: '%%%' }), /./],
    ['gzip of text that is not JSON', async () => plainEnvelope(gzipSync('{"text": "cut of')), /JSON/],
    ['gzip of two JSON values', async () => plainEnvelope(gzipSync('"a" "b"')), /JSON/],
    ['a gzip bomb', async () => plainEnvelope(gzipSync(Buffer.alloc(MAX_OPENED_BYTES + 1, 0x20))),
      'Sealed envelope expands beyond the 64 MiB limit and was not opened'],
    ['an encrypted block without the key', async () => sealEnvelope('secret', await generateStoryKey()),
      'app/story-locked: content is encrypted and no key is unlocked'],
  ]
  it.each(damaged)('fails a batch holding %s with the error that block gives alone', async (_name, make, message) => {
    const bad = await make()
    const alone = await openEnvelope(bad, null).catch((error: Error) => error)
    expect(alone).toBeInstanceOf(Error)
    expect((alone as Error).message).toMatch(message)
    const good = await Promise.all(texts.map((text) => sealEnvelope(text, null)))
    const batch = await openEnvelopes([good[0]!, bad, good[1]!, good[2]!], null).catch((error: Error) => error)
    expect(batch).toEqual(alone)
  }, 60_000) // expanding 64 MiB takes a few seconds on a busy machine

  it('fails on the first bad block in order, before any decryption', async () => {
    const key = await generateStoryKey()
    const wrongKey = await generateStoryKey()
    const batch = [
      await sealEnvelope('under another key', wrongKey),
      plainEnvelope(gzipSync('not json')),
      await sealEnvelope('fine', key),
    ]
    await expect(openEnvelopes(batch, key)).rejects.toThrow(SyntaxError)
    await expect(openEnvelopes([batch[0]!, batch[2]!], key)).rejects.toMatchObject({ name: 'OperationError' })
  })

  it('opens the sealed values of a list as stored content and passes the rest through', async () => {
    const stored = [0, 1, 2].map((i) => wrapContent({ type: 'paragraph', attrs: { block_id: `b${i}` } }))
    const values = [await sealContent(stored[0]!, null), stored[1], await sealContent(stored[2]!, null)]
    expect(await openEachIfSealed(values, null)).toEqual(stored)
    const notContent = [values[0], await sealEnvelope('text', null)]
    await expect(openEachIfSealed(notContent, null)).rejects.toThrow('Sealed envelope did not contain valid story content')
  })
})
