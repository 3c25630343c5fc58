// Zip archives written by hand for tests and benchmarks: honest ones, and hostile ones whose directory claims
// sizes other than what the data holds.

import { constants, crc32, deflateRawSync } from 'node:zlib'
import JSZip from 'jszip'
import { Document, Packer, Paragraph } from 'docx'

export interface ZipPart {
  name: string
  data: Uint8Array
  /** Kept as it is instead of deflated. */
  stored?: boolean
  /** The unpacked size the directory states, when it is to lie. */
  claimedSize?: number
  /** Deflated bytes to store as they are (with `claimedSize`), for data too large to hold unpacked. */
  deflated?: Uint8Array
}

function header(size: number, fill: (view: DataView) => void): Uint8Array {
  const bytes = new Uint8Array(size)
  fill(new DataView(bytes.buffer))
  return bytes
}

/** The bytes of a zip archive of the parts, in order. */
export function zipArchive(parts: readonly ZipPart[]): Uint8Array {
  const chunks: Uint8Array[] = []
  const directory: Uint8Array[] = []
  let offset = 0
  for (const part of parts) {
    const name = new TextEncoder().encode(part.name)
    const packed = part.deflated ?? (part.stored ? part.data : new Uint8Array(deflateRawSync(part.data)))
    const method = part.stored && !part.deflated ? 0 : 8
    const crc = part.deflated ? 0 : crc32(part.data)
    const unpacked = part.claimedSize ?? part.data.byteLength
    const local = header(30, (view) => {
      view.setUint32(0, 0x04034b50, true)
      view.setUint16(4, 20, true)
      view.setUint16(8, method, true)
      view.setUint32(14, crc, true)
      view.setUint32(18, packed.byteLength, true)
      view.setUint32(22, unpacked, true)
      view.setUint16(26, name.byteLength, true)
    })
    directory.push(header(46, (view) => {
      view.setUint32(0, 0x02014b50, true)
      view.setUint16(4, 20, true)
      view.setUint16(6, 20, true)
      view.setUint16(10, method, true)
      view.setUint32(16, crc, true)
      view.setUint32(20, packed.byteLength, true)
      view.setUint32(24, unpacked, true)
      view.setUint16(28, name.byteLength, true)
      view.setUint32(42, offset, true)
    }), name)
    chunks.push(local, name, packed)
    offset += local.byteLength + name.byteLength + packed.byteLength
  }
  const directorySize = directory.reduce((sum, chunk) => sum + chunk.byteLength, 0)
  const end = header(22, (view) => {
    view.setUint32(0, 0x06054b50, true)
    view.setUint16(8, parts.length, true)
    view.setUint16(10, parts.length, true)
    view.setUint32(12, directorySize, true)
    view.setUint32(16, offset, true)
  })
  return new Uint8Array(Buffer.concat([...chunks, ...directory, end]))
}

/** The parts of a small real Word document, as the docx package writes it. */
export async function wordDocumentParts(children: Paragraph[] = [new Paragraph('A quiet opening line.')]): Promise<ZipPart[]> {
  const zip = await JSZip.loadAsync(await Packer.toBuffer(new Document({ sections: [{ children }] })))
  const parts: ZipPart[] = []
  for (const file of Object.values(zip.files)) {
    if (!file.dir) parts.push({ name: file.name, data: await file.async('uint8array') })
  }
  return parts
}

/** Replaces the part of that name, or adds it at the end. */
export function withPart(parts: readonly ZipPart[], part: ZipPart): ZipPart[] {
  return parts.some((other) => other.name === part.name)
    ? parts.map((other) => (other.name === part.name ? part : other))
    : [...parts, part]
}

/** Bytes that do not compress, from a seed. */
export function noise(size: number, seed = 1): Uint8Array {
  const bytes = new Uint8Array(size)
  let state = seed >>> 0 || 1
  for (let i = 0; i < size; i++) {
    state ^= state << 13
    state ^= state >>> 17
    state ^= state << 5
    bytes[i] = state & 0xff
  }
  return bytes
}

/**
 * A deflate stream of `megabytes` MB of one repeated letter, a thousandfold smaller, built without holding the
 * unpacked text: one fully flushed megabyte repeated, then an empty final block.
 */
export function deflatedRepeats(megabytes: number): Uint8Array {
  const megabyte = deflateRawSync(Buffer.alloc(1024 * 1024, 0x61), { finishFlush: constants.Z_FULL_FLUSH })
  return new Uint8Array(Buffer.concat([...Array.from({ length: megabytes }, () => megabyte), Buffer.from([0x03, 0x00])]))
}
