// @vitest-environment happy-dom
// Hostile and broken files, each made here by a small generator, and what the import makes of them: for Word
// files a clear sentence before anything is unpacked, or the document; story files and exports over the size
// limit a clear sentence before they are read; long story files read and import whole.
import { describe, expect, it } from 'vitest'
import { Document, ImageRun, Packer, Paragraph } from 'docx'
import {
  buildBundle, newChapterPack, sealContent, wrapContent, type BundleChapter, type NodeJSON,
} from '@library/model'
import { LocalStoryService } from '../services/local-story-service'
import { composeWold } from '../services/wold-file'
import { BrowserStoryBackend, type KeyValueStore } from '../storage/browser-story-backend'
import {
  DOCX_EXPANDS, MAX_DOCX_FILE_BYTES, MAX_STORY_FILE_BYTES, NOT_A_DOCX, checkDocxArchive, docxPictureTooLargeText,
  docxToDoc, docxTooLargeText, listDocxParagraphStyles, parseChosenStoryFile, parseStoryFile, storyFileTooLargeText,
} from '.'
import { noise, withPart, wordDocumentParts, zipArchive } from './testing/zip-archive'

const MB = 1024 * 1024
const DOCUMENT = 'word/document.xml'

/** Text that compresses about a thousandfold, as zip bombs do. */
const repetitive = (size: number) => new Uint8Array(size).fill(0x61)

async function withPicture(size: number): Promise<Uint8Array> {
  const picture = new ImageRun({ type: 'png', data: noise(size), transformation: { width: 100, height: 100 } })
  const file = new Document({ sections: [{ children: [new Paragraph('Before the picture.'), new Paragraph({ children: [picture] })] }] })
  return new Uint8Array(await Packer.toBuffer(file))
}

const find = (node: NodeJSON, type: string): NodeJSON[] =>
  [...(node.type === type ? [node] : []), ...(node.content ?? []).flatMap((child) => find(child, type))]

describe('hostile Word files', { timeout: 30_000 }, () => {
  it.each([
    {
      name: 'a zip bomb: a 40 MB document part packed into a few kilobytes',
      make: async () => zipArchive(withPart(await wordDocumentParts(), { name: DOCUMENT, data: repetitive(40 * MB) })),
      refused: DOCX_EXPANDS,
    },
    {
      name: 'a zip bomb whose directory claims a small document part',
      make: async () => zipArchive(withPart(await wordDocumentParts(), { name: DOCUMENT, data: repetitive(20 * MB), claimedSize: 4096 })),
      refused: DOCX_EXPANDS,
    },
    {
      name: 'a part packed a thousandfold, under the size limit',
      make: async () => zipArchive([...await wordDocumentParts(), { name: 'word/padding.xml', data: repetitive(8 * MB) }]),
      refused: DOCX_EXPANDS,
    },
    {
      name: 'parts that each pass but together claim more than the total',
      make: async () => zipArchive([...await wordDocumentParts(),
        ...Array.from({ length: 5 }, (_, i) => ({ name: `word/extra${i}.bin`, data: noise(MB / 2, i + 1), claimedSize: 30 * MB }))]),
      refused: DOCX_EXPANDS,
    },
    { name: 'a 20 MB picture', make: () => withPicture(20 * MB), refused: docxPictureTooLargeText(20 * MB) },
    {
      name: 'a 3 MB picture kept outside the media folder',
      make: async () => zipArchive([...await wordDocumentParts(), { name: 'pictures/cover.JPG', data: noise(3 * MB), stored: true }]),
      refused: docxPictureTooLargeText(3 * MB),
    },
    { name: 'a file larger than the limit', make: async () => new Uint8Array(MAX_DOCX_FILE_BYTES + 1), refused: docxTooLargeText(MAX_DOCX_FILE_BYTES + 1) },
    { name: 'text that is not a zip archive', make: async () => new TextEncoder().encode('Chapter One\nIt was a dark night.'), refused: NOT_A_DOCX },
    {
      name: 'an archive cut short',
      make: async () => { const whole = zipArchive(await wordDocumentParts()); return whole.subarray(0, whole.byteLength - 30) },
      refused: NOT_A_DOCX,
    },
    {
      name: 'a part whose packed data is not deflate',
      make: async () => {
        const bytes = zipArchive(withPart(await wordDocumentParts(), { name: DOCUMENT, data: noise(4096), stored: true }))
        const view = new DataView(bytes.buffer)
        // Marks every stored part as deflated in the local and central headers alike.
        for (let at = 0; at < bytes.byteLength - 4; at++) {
          const signature = view.getUint32(at, true)
          if (signature === 0x04034b50 && view.getUint16(at + 8, true) === 0) view.setUint16(at + 8, 8, true)
          if (signature === 0x02014b50 && view.getUint16(at + 10, true) === 0) view.setUint16(at + 10, 8, true)
        }
        return bytes
      },
      refused: NOT_A_DOCX,
    },
  ])('refuses $name', async ({ make, refused }) => {
    const bytes = await make()
    await expect(checkDocxArchive(bytes)).rejects.toThrow(refused)
    await expect(docxToDoc(bytes)).rejects.toThrow(refused)
    expect(await listDocxParagraphStyles(bytes)).toEqual([])
  })

  it('imports a document with a picture within the limit, picture and all', async () => {
    const doc = await docxToDoc(await withPicture(MB))
    const [image] = find(doc as NodeJSON, 'image')
    expect(String(image?.attrs?.src)).toMatch(/^data:image\/png;base64,/)
    expect(find(doc as NodeJSON, 'text').map((node) => node.text)).toEqual(['Before the picture.'])
  })

  it('imports an honest archive written part by part', async () => {
    const doc = await docxToDoc(zipArchive(await wordDocumentParts()))
    expect(find(doc as NodeJSON, 'text').map((node) => node.text)).toEqual(['A quiet opening line.'])
  })
})

describe('story files and exports over the size limit', { timeout: 60_000 }, () => {
  const T0 = 1_700_000_000_000
  const story = () => buildBundle({ title: 'Padded', status: 'drafting' }, [], T0)
  /** A real export grown to the given size: a story file with zeros after its last page, JSON with spaces. */
  async function padded(kind: 'wold' | 'json', size: number): Promise<Uint8Array<ArrayBuffer>> {
    const bytes = kind === 'wold' ? await composeWold(story(), T0) : new TextEncoder().encode(JSON.stringify(story()))
    const grown = new Uint8Array(size).fill(kind === 'wold' ? 0 : 0x20)
    grown.set(bytes)
    return grown
  }
  /** A chosen file that only says how big it is; reading it is recorded. */
  function unreadFile(name: string, size: number) {
    const file = { name, size, reads: 0, arrayBuffer: async () => { file.reads++; return new ArrayBuffer(0) } }
    return file
  }

  it.each(['wold', 'json'] as const)('refuses a .%s one byte over the limit, and takes one at the limit', async (kind) => {
    await expect(parseStoryFile(`big.${kind}`, await padded(kind, MAX_STORY_FILE_BYTES + 1)))
      .rejects.toThrow(storyFileTooLargeText(MAX_STORY_FILE_BYTES + 1))
    const atLimit = new File([await padded(kind, MAX_STORY_FILE_BYTES)], `big.${kind}`)
    expect((await parseChosenStoryFile(atLimit)).story.title).toBe('Padded')
  })

  it.each([
    { name: 'huge.wold', size: 1536 * 1024 * 1024, text: 'That story file is 1536.0 MB; story files up to 64.0 MB can be imported' },
    { name: 'huge.json', size: MAX_STORY_FILE_BYTES + 1, text: storyFileTooLargeText(MAX_STORY_FILE_BYTES + 1) },
  ])('refuses $name by its size without reading it', async ({ name, size, text }) => {
    const file = unreadFile(name, size)
    await expect(parseChosenStoryFile(file)).rejects.toThrow(text)
    expect(file.reads).toBe(0)
  })
})

describe('long story files', { timeout: 60_000 }, () => {
  const T0 = 1_700_000_000_000
  async function storyOf(chapterCount: number) {
    const content = await sealContent(wrapContent({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Rain. '.repeat(100) }] }] }), null)
    const chapters: BundleChapter[] = Array.from({ length: chapterCount }, (_, i) =>
      ({ kind: 'chapter', title: `Chapter ${i + 1}`, pack: newChapterPack(content, 100, 'drafting', T0) }))
    return composeWold(buildBundle({ title: 'Long', status: 'drafting' }, chapters, T0), T0)
  }

  /** Imports the story file into guest storage; answers how often the new story's database was written back. */
  async function writeBacks(file: Uint8Array): Promise<number> {
    const items = new Map<string, string>()
    let writes = 0
    const store: KeyValueStore = {
      getItem: (key) => items.get(key) ?? null,
      setItem: (key, value) => { writes++; items.set(key, value) },
      removeItem: (key) => { items.delete(key) },
      keys: () => [...items.keys()],
    }
    const service = new LocalStoryService(new BrowserStoryBackend(store), () => T0)
    const story = await service.importPortableStory(await parseStoryFile('long.wold', file))
    expect((await service.fetchStory(story.id)).segments).toHaveLength((await parseStoryFile('long.wold', file)).chapters.length)
    return writes
  }

  it('reads a story file of 500 chapters whole, without changing it', async () => {
    const file = await storyOf(500)
    const before = file.slice()
    const bundle = await parseStoryFile('long.wold', file)
    expect(bundle.chapters.map((chapter) => chapter.title).slice(-2)).toEqual(['Chapter 499', 'Chapter 500'])
    expect(file).toEqual(before)
  })

  it('imports a long story with as many write-backs as a short one', async () => {
    expect(await writeBacks(await storyOf(200))).toBe(await writeBacks(await storyOf(2)))
  })
})
