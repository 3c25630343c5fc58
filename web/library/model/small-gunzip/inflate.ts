// The blocks of compressed data (RFC 1951, section 3.2): stored, with the fixed codes, or with codes of their own.
// The codes are built once and rebuilt in place, so a small member costs no allocation but its output.
import type { BitReader } from './bit-reader'
import { HuffmanCode } from './huffman-code'
import { giveUp } from './inflate-error'

const LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258]
const LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0]
const DISTANCE_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073,
  4097, 6145, 8193, 12289, 16385, 24577]
const DISTANCE_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13]
/** The order in which a dynamic block lists the code lengths of its code-length code. */
const CODE_LENGTH_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]

const fixedLiterals = new HuffmanCode(288)
const fixedDistances = new HuffmanCode(30)
const literals = new HuffmanCode(288)
const distances = new HuffmanCode(30)
const codeLengths = new HuffmanCode(19)
const lengths = new Uint8Array(288 + 32)
lengths.fill(8, 0, 144).fill(9, 144, 256).fill(7, 256, 280).fill(8, 280, 288)
fixedLiterals.build(lengths, 0, 288)
lengths.fill(5, 0, 30)
fixedDistances.build(lengths, 0, 30)

/** Inflates every block from `reader` into `out`, which must come out exactly full. */
export function inflateBlocks(reader: BitReader, input: Uint8Array, end: number, out: Uint8Array): void {
  let written = 0
  const codes = (lit: HuffmanCode, dist: HuffmanCode) => {
    for (;;) {
      const symbol = reader.decode(lit)
      if (symbol < 256) {
        if (written >= out.length) giveUp()
        out[written++] = symbol
      } else if (symbol === 256) {
        return
      } else {
        const lengthCode = symbol - 257
        if (lengthCode >= 29) giveUp()
        const length = LENGTH_BASE[lengthCode]! + reader.bits(LENGTH_EXTRA[lengthCode]!)
        const distanceCode = reader.decode(dist)
        if (distanceCode >= 30) giveUp()
        const distance = DISTANCE_BASE[distanceCode]! + reader.bits(DISTANCE_EXTRA[distanceCode]!)
        if (distance > written || written + length > out.length) giveUp()
        for (let k = 0; k < length; k++, written++) out[written] = out[written - distance]!
      }
    }
  }
  let last = 0
  while (!last) {
    last = reader.bits(1)
    const type = reader.bits(2)
    if (type === 0) {
      const at = reader.alignToByte()
      if (at + 4 > end) giveUp()
      const length = input[at]! | (input[at + 1]! << 8)
      if ((input[at + 2]! | (input[at + 3]! << 8)) !== (~length & 0xffff)) giveUp()
      if (at + 4 + length > end || written + length > out.length) giveUp()
      out.set(input.subarray(at + 4, at + 4 + length), written)
      written += length
      reader.skipBytes(4 + length)
    } else if (type === 1) {
      codes(fixedLiterals, fixedDistances)
    } else if (type === 2) {
      const literalCount = reader.bits(5) + 257
      const distanceCount = reader.bits(5) + 1
      const lengthCodeCount = reader.bits(4) + 4
      if (literalCount > 286 || distanceCount > 30) giveUp()
      lengths.fill(0, 0, 19)
      for (let i = 0; i < lengthCodeCount; i++) lengths[CODE_LENGTH_ORDER[i]!] = reader.bits(3)
      if (codeLengths.build(lengths, 0, 19) !== 0) giveUp()
      const total = literalCount + distanceCount
      for (let i = 0; i < total;) {
        const symbol = reader.decode(codeLengths)
        if (symbol < 16) {
          lengths[i++] = symbol
          continue
        }
        if (symbol === 16 && i === 0) giveUp()
        const repeated = symbol === 16 ? lengths[i - 1]! : 0
        const times = symbol === 16 ? 3 + reader.bits(2) : symbol === 17 ? 3 + reader.bits(3) : 11 + reader.bits(7)
        if (i + times > total) giveUp()
        lengths.fill(repeated, i, i + times)
        i += times
      }
      if (lengths[256] === 0) giveUp()
      if (!literals.usable(literals.build(lengths, 0, literalCount), literalCount)) giveUp()
      if (!distances.usable(distances.build(lengths, literalCount, distanceCount), distanceCount)) giveUp()
      codes(literals, distances)
    } else {
      giveUp()
    }
  }
  if (written !== out.length) giveUp()
}

