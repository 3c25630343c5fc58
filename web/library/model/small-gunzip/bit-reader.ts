// The bit stream of compressed data (RFC 1951, section 3.1.1): bits packed least significant first.
import { giveUp } from './inflate-error'
import { MAX_BITS, TABLE_BITS, type HuffmanCode } from './huffman-code'

/** Reads bits least significant first; past the input's end it reads zeros, counted so that using them fails. */
export class BitReader {
  private buffer = 0
  private held = 0
  private padding = 0

  constructor(private readonly input: Uint8Array, private at: number, private readonly end: number) {}

  private fill(need: number): void {
    while (this.held < need) {
      if (this.at < this.end) this.buffer |= this.input[this.at++]! << this.held
      else this.padding += 8
      this.held += 8
    }
  }

  bits(need: number): number {
    this.fill(need)
    const value = this.buffer & ((1 << need) - 1)
    this.buffer >>>= need
    this.held -= need
    return value
  }

  decode(code: HuffmanCode): number {
    this.fill(MAX_BITS)
    const entry = code.table[this.buffer & ((1 << TABLE_BITS) - 1)]!
    if (entry !== 0) {
      const len = entry & 15
      this.buffer >>>= len
      this.held -= len
      return entry >> 4
    }
    // A long code: canonical decoding, one bit at a time (after the zlib "puff" reference decoder).
    let value = 0
    let first = 0
    let index = 0
    for (let len = 1; len <= MAX_BITS; len++) {
      value |= this.buffer & 1
      this.buffer >>>= 1
      this.held--
      const count = code.countOfLength[len]!
      if (value - first < count) return code.symbols[index + value - first]!
      index += count
      first = (first + count) << 1
      value <<= 1
    }
    return giveUp()
  }

  /** Drops the rest of the current byte; answers the position of the next whole byte. */
  alignToByte(): number {
    const wholeBytes = this.held >> 3
    this.at -= wholeBytes
    this.buffer = 0
    this.held = 0
    if (this.padding > 0) giveUp()
    return this.at
  }

  skipBytes(count: number): void {
    this.at += count
  }

  /** The position just after the last byte read from, once no padding was used. */
  finish(): number {
    if (this.padding > this.held) giveUp()
    return this.at - ((this.held - this.padding) >> 3)
  }
}

