// A canonical Huffman code of RFC 1951 (section 3.2.2), as a block of compressed data defines it by code lengths.

export const MAX_BITS = 15
/** Codes up to this many bits are decoded by one table lookup; longer ones bit by bit. */
export const TABLE_BITS = 9

/** Where each code length's symbols start while a code is built: one scratch array for every build. */
const offsets = new Uint16Array(MAX_BITS + 2)

/** A canonical Huffman code: symbols by code length, and a table of (symbol << 4 | length) for the short codes. */
export class HuffmanCode {
  readonly countOfLength = new Uint16Array(MAX_BITS + 1)
  readonly symbols: Uint16Array
  readonly table = new Uint16Array(1 << TABLE_BITS)

  constructor(size: number) {
    this.symbols = new Uint16Array(size)
  }

  /**
   * Builds the code from `lengths[start, start + n)`. Answers how many codes of the longest length are left unused:
   * below zero the lengths over-subscribe the code, above zero it is incomplete (which only some codes may be).
   */
  build(lengths: Uint8Array, start: number, n: number): number {
    const count = this.countOfLength
    count.fill(0)
    for (let s = 0; s < n; s++) count[lengths[start + s]!]!++
    this.table.fill(0)
    // No codes at all: complete, and any attempt to decode with it fails.
    if (count[0] === n) return 0
    let left = 1
    for (let len = 1; len <= MAX_BITS; len++) {
      left = (left << 1) - count[len]!
      if (left < 0) return left
    }
    offsets[1] = 0
    for (let len = 1; len <= MAX_BITS; len++) offsets[len + 1] = offsets[len]! + count[len]!
    for (let s = 0; s < n; s++) {
      const len = lengths[start + s]!
      if (len !== 0) this.symbols[offsets[len]!++] = s
    }
    this.fillTable()
    return left
  }

  /** Only a code of a single symbol may be incomplete (RFC 1951 allows one distance code, and zlib one literal). */
  usable(left: number, n: number): boolean {
    return left === 0 || (left > 0 && n - this.countOfLength[0]! === 1)
  }

  /** Every table index whose low bits are a short code's bits (least significant first) maps to that code. */
  private fillTable(): void {
    let code = 0
    let index = 0
    for (let len = 1; len <= TABLE_BITS; len++) {
      for (let k = 0; k < this.countOfLength[len]!; k++, code++, index++) {
        let reversed = 0
        for (let bit = 0; bit < len; bit++) reversed |= ((code >> bit) & 1) << (len - 1 - bit)
        const entry = (this.symbols[index]! << 4) | len
        for (let at = reversed; at < 1 << TABLE_BITS; at += 1 << len) this.table[at] = entry
      }
      code <<= 1
    }
  }
}
