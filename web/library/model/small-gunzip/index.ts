// Inflates one small gzip member (RFC 1952 around RFC 1951), such as a paragraph's sealed envelope. A long chapter
// opens thousands of these; a general inflater builds and allocates full lookup tables for each, which costs more
// than the few hundred bytes of text inside. This one reuses its tables and decodes the rare long codes bit by bit.
// It answers null for anything it does not read to the last bit, including a checksum that does not match: the
// caller then hands the member to the general inflater, which decides (and words any error).
import { BitReader } from './bit-reader'
import { crc32 } from './crc32'
import { inflateBlocks } from './inflate'
import { InflateError } from './inflate-error'

/** Larger members go to the general inflater: no paragraph comes near it. */
export const SMALL_GUNZIP_LIMIT = 1 << 20

const FEXTRA = 4
const FNAME = 8
const FCOMMENT = 16
const FHCRC = 2
const RESERVED = 0xe0

const uint32At = (bytes: Uint8Array, at: number) =>
  (bytes[at]! | (bytes[at + 1]! << 8) | (bytes[at + 2]! << 16) | (bytes[at + 3]! << 24)) >>> 0

/** The inflated bytes of a gzip member that is all of `member`, or null when it cannot vouch for them. */
export function gunzipSmall(member: Uint8Array): Uint8Array | null {
  const n = member.length
  if (n < 18 || member[0] !== 0x1f || member[1] !== 0x8b || member[2] !== 8) return null
  const flags = member[3]!
  if (flags & RESERVED) return null
  let at = 10
  if (flags & FEXTRA) at += 2 + (member[10]! | (member[11]! << 8))
  if (flags & FNAME) while (at < n && member[at++] !== 0);
  if (flags & FCOMMENT) while (at < n && member[at++] !== 0);
  if (flags & FHCRC) at += 2
  const size = uint32At(member, n - 4)
  if (at >= n - 8 || size > SMALL_GUNZIP_LIMIT) return null
  const out = new Uint8Array(size)
  try {
    const reader = new BitReader(member, at, n - 8)
    inflateBlocks(reader, member, n - 8, out)
    if (reader.finish() !== n - 8) return null
  } catch (error) {
    if (error instanceof InflateError) return null
    throw error
  }
  return crc32(out) === uint32At(member, n - 8) ? out : null
}
