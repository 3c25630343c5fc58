// The size check a Word file passes before anything unpacks it. A .docx is a zip archive: a small file can
// claim, or secretly hold, gigabytes (a zip bomb), and a picture can be too big for a chapter to be saved or
// synced. The archive's directory is read and every part inflated once, counting, without keeping the output.

export const MAX_DOCX_FILE_BYTES = 64 * 1024 * 1024
/** The most one part may unpack to; a 150,000-word manuscript's text part is about a megabyte. */
export const MAX_DOCX_PART_BYTES = 32 * 1024 * 1024
export const MAX_DOCX_TOTAL_BYTES = 128 * 1024 * 1024
/** Unpacked to packed; text parts of real documents stay far below it, zip bombs far above it. */
export const MAX_DOCX_RATIO = 200
/** Parts smaller than this may compress as well as they like (Word's own style and theme parts do). */
const RATIO_EXEMPT_BYTES = 1024 * 1024
/** Each picture becomes part of its chapter's text, which has to stay small enough to save and sync. */
export const MAX_DOCX_PICTURE_BYTES = 2 * 1024 * 1024
const MAX_ENTRIES = 10_000

const MEDIA_FOLDER = 'word/media/'
/** Word keeps pictures in its media folder; a document made by another program may keep them anywhere. */
const isPicture = (name: string) =>
  name.startsWith(MEDIA_FOLDER) || /\.(?:png|jpe?g|gif|bmp|tiff?|emf|wmf|svg|webp)$/i.test(name)
const mb = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(1)} MB`

export const NOT_A_DOCX = "That file isn't a Word document (.docx)"
export const DOCX_EXPANDS = 'That .docx unpacks to far more than its size (a damaged or hostile file), so it was not opened'
export const docxTooLargeText = (bytes: number) =>
  `That .docx is ${mb(bytes)}; Word documents up to ${mb(MAX_DOCX_FILE_BYTES)} can be imported`
export const docxPictureTooLargeText = (bytes: number) =>
  `That .docx holds a picture of ${mb(bytes)}; pictures up to ${mb(MAX_DOCX_PICTURE_BYTES)} can be imported. `
  + 'Make it smaller in Word, then import again.'

interface ArchiveEntry {
  name: string
  method: number
  packed: number
  unpacked: number
  localHeader: number
}

const END_OF_DIRECTORY = 0x06054b50
const DIRECTORY_ENTRY = 0x02014b50
const LOCAL_HEADER = 0x04034b50
const STORED = 0
const DEFLATED = 8

function fail(message: string): never {
  throw new Error(message)
}

function endOfDirectory(view: DataView): number {
  // The record is 22 bytes, followed by a comment of up to 65,535.
  const last = view.byteLength - 22
  for (let at = last; at >= 0 && at >= last - 0xffff; at--) {
    if (view.getUint32(at, true) === END_OF_DIRECTORY) return at
  }
  return fail(NOT_A_DOCX)
}

function readDirectory(bytes: Uint8Array): ArchiveEntry[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  const end = endOfDirectory(view)
  const count = view.getUint16(end + 10, true)
  let at = view.getUint32(end + 16, true)
  if (count > MAX_ENTRIES) fail(DOCX_EXPANDS)
  const names = new TextDecoder()
  const entries: ArchiveEntry[] = []
  for (let i = 0; i < count; i++) {
    if (at + 46 > bytes.byteLength || view.getUint32(at, true) !== DIRECTORY_ENTRY) fail(NOT_A_DOCX)
    const nameLength = view.getUint16(at + 28, true)
    entries.push({
      method: view.getUint16(at + 10, true),
      packed: view.getUint32(at + 20, true),
      unpacked: view.getUint32(at + 24, true),
      localHeader: view.getUint32(at + 42, true),
      name: names.decode(bytes.subarray(at + 46, at + 46 + nameLength)),
    })
    at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true)
  }
  return entries
}

/** What the directory claims, checked before a byte is unpacked. */
function checkClaims(entries: ArchiveEntry[]): void {
  let total = 0
  for (const entry of entries) {
    if (entry.method !== STORED && entry.method !== DEFLATED) fail(NOT_A_DOCX)
    if (isPicture(entry.name) && entry.unpacked > MAX_DOCX_PICTURE_BYTES) {
      fail(docxPictureTooLargeText(entry.unpacked))
    }
    total += entry.unpacked
    const ratio = entry.unpacked / Math.max(entry.packed, 1)
    if (entry.unpacked > MAX_DOCX_PART_BYTES || total > MAX_DOCX_TOTAL_BYTES) fail(DOCX_EXPANDS)
    if (entry.unpacked > RATIO_EXEMPT_BYTES && ratio > MAX_DOCX_RATIO) fail(DOCX_EXPANDS)
  }
}

function packedData(bytes: Uint8Array, entry: ArchiveEntry): Uint8Array<ArrayBuffer> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  const at = entry.localHeader
  if (at + 30 > bytes.byteLength || view.getUint32(at, true) !== LOCAL_HEADER) fail(NOT_A_DOCX)
  const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true)
  if (start + entry.packed > bytes.byteLength) fail(NOT_A_DOCX)
  return new Uint8Array(bytes.subarray(start, start + entry.packed))
}

/** Inflates a part, counting: more than its directory claims means the claim lied, and it stops there. */
async function checkInflatedSize(data: Uint8Array<ArrayBuffer>, claimed: number): Promise<void> {
  const reader = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader()
  let total = 0
  try {
    for (;;) {
      const { done, value } = await reader.read()
      if (done) break
      total += value.byteLength
      if (total > claimed) {
        await reader.cancel().catch(() => undefined)
        fail(DOCX_EXPANDS)
      }
    }
  } catch (error) {
    if (error instanceof Error && error.message === DOCX_EXPANDS) throw error
    fail(NOT_A_DOCX)
  }
  if (total !== claimed) fail(NOT_A_DOCX)
}

async function checkArchive(bytes: Uint8Array): Promise<void> {
  if (bytes.byteLength > MAX_DOCX_FILE_BYTES) fail(docxTooLargeText(bytes.byteLength))
  const entries = readDirectory(bytes)
  checkClaims(entries)
  for (const entry of entries) {
    const data = packedData(bytes, entry)
    if (entry.method === STORED) {
      if (entry.packed !== entry.unpacked) fail(NOT_A_DOCX)
    } else {
      await checkInflatedSize(data, entry.unpacked)
    }
  }
}

const checked = new WeakMap<Uint8Array, Promise<void>>()

/**
 * Resolves when the bytes are a zip archive whose parts all stay within the limits above; otherwise rejects with
 * one sentence for the author. The answer is kept per byte array, as the import reads one file several times.
 */
export function checkDocxArchive(bytes: Uint8Array): Promise<void> {
  let answer = checked.get(bytes)
  if (!answer) {
    answer = checkArchive(bytes)
    checked.set(bytes, answer)
  }
  return answer
}
