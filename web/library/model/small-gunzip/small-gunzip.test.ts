import { constants, gzipSync as zlibGzip } from 'node:zlib'
import { gzipSync } from 'fflate'
import { describe, expect, it } from 'vitest'
import { SMALL_GUNZIP_LIMIT, gunzipSmall } from '.'

/** A repeatable stream of pseudo-random numbers in [0, 1). */
function random(seed: number): () => number {
  let state = seed
  return () => {
    state = (state * 1103515245 + 12345) % 2 ** 31
    return state / 2 ** 31
  }
}

const WORDS = ['the', 'harbour', 'lantern', 'swung', 'Aldwyth', 'quiet', 'water', 'ñandú', '“quoted”', 'gulls', '—']

function text(next: () => number, words: number): Uint8Array {
  return new TextEncoder().encode(Array.from({ length: words }, () => WORDS[Math.floor(next() * WORDS.length)]).join(' '))
}

const paragraph = new TextEncoder().encode(JSON.stringify({
  format: 'inkwold-content', schema: 'manuscript', version: 1,
  doc: { type: 'paragraph', attrs: { id: '8f0e3c1a-5b7d-4e2f-9a6c-1d2e3f4a5b6c' }, content: [{ type: 'text', text: 'Fog on the quay.' }] },
}))
const noise = Uint8Array.from({ length: 20_000 }, random(7)).map((value) => Math.floor(value * 256))

/** Every way a member may have been written: stored, fixed and dynamic blocks, one block or many. */
const writers: [string, (bytes: Uint8Array) => Uint8Array][] = [
  ['fflate, as a save seals', (bytes) => gzipSync(bytes)],
  ['fflate, stored', (bytes) => gzipSync(bytes, { level: 0 })],
  ['fflate, best, with a file name and time', (bytes) => gzipSync(bytes, { level: 9, filename: 'block.json', mtime: 1 })],
  ['zlib, fixed codes only', (bytes) => zlibGzip(bytes, { strategy: constants.Z_FIXED })],
  ['zlib, Huffman codes only', (bytes) => zlibGzip(bytes, { strategy: constants.Z_HUFFMAN_ONLY })],
  ['zlib, long matches', (bytes) => zlibGzip(bytes, { level: 9, strategy: constants.Z_RLE })],
]

const inputs: [string, Uint8Array][] = [
  ['nothing', new Uint8Array(0)],
  ['one byte', Uint8Array.of(0x41)],
  ["a paragraph's stored content", paragraph],
  ['a chapter of words', text(random(1), 8_000)],
  ['one letter repeated', new Uint8Array(40_000).fill(0x61)],
  ['random bytes', noise],
]

describe('gunzipSmall', () => {
  it.each(writers.flatMap(([writer, write]) => inputs.map(([input, bytes]) => [writer, input, write, bytes] as const)))(
    '%s: %s comes back byte for byte', (_writer, _input, write, bytes) => {
      expect(gunzipSmall(write(bytes))).toEqual(bytes)
    })

  it('reads what every compression level writes, for texts of many lengths', () => {
    const next = random(42)
    for (let round = 0; round < 200; round++) {
      const bytes = text(next, Math.floor(next() * 400))
      const level = Math.floor(next() * 10) as 0 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9
      expect(gunzipSmall(gzipSync(bytes, { level }))).toEqual(bytes)
    }
  })

  it('vouches for nothing it did not read exactly: the general inflater then decides', () => {
    const member = gzipSync(text(random(3), 300))
    const damaged = (at: number, xor: number) => member.map((byte, i) => (i === at ? byte ^ xor : byte))
    const cases: [string, Uint8Array][] = [
      ['cut short', member.subarray(0, member.length - 12)],
      ['a bit flipped in the compressed data', damaged(40, 0x10)],
      ['a checksum that does not match', damaged(member.length - 8, 0x01)],
      ['a length that does not match', damaged(member.length - 4, 0x01)],
      ['a second member after it', Uint8Array.of(...member, ...gzipSync(paragraph))],
      ['reserved header flags', damaged(3, 0x20)],
      ['not gzip at all', paragraph],
    ]
    for (const [what, bytes] of cases) expect(gunzipSmall(bytes), what).toBeNull()
  })

  it('leaves a member that claims more than its limit to the general inflater', () => {
    const member = gzipSync(new Uint8Array(SMALL_GUNZIP_LIMIT + 1))
    expect(gunzipSmall(member)).toBeNull()
  })
})
