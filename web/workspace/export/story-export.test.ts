// @vitest-environment happy-dom
// The page's export against real guest stories in page storage: the story file read back with the story-file
// reader, documents read back as text; and the export's own rules (asking, one export at a time, locked content).
import { afterEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import {
  DEFAULT_PARAGRAPH_STYLE, createStoryEncryption, sealContent, sealString, storyKeyRing, wrapContent,
  type NodeJSON, type SealedEnvelope, type StoryBundle,
} from '@library/model'
import { STORY_EXPORTERS, type StoryExporter } from '@library/export'
import { storyApi } from '@library/services/story-api'
import { readWoldFile } from '@library/services/wold-file'
import { LOCAL_WORKSPACE } from '@shell/session/workspace'
import { useStoryLock } from '@workspace/story/use-story-lock'
import { resolveTitlePageFields } from './export-chapters'
import { useStoryExport, type StoryExportOptions } from './use-story-export'
import { useStoryPageExport } from './use-story-page-export'

vi.setConfig({ testTimeout: 30_000 })

const text = (value: string): NodeJSON => ({ type: 'text', text: value })
const para = (...content: NodeJSON[]): NodeJSON => ({ type: 'paragraph', attrs: { block_id: crypto.randomUUID() }, content })
const field = (name: string): NodeJSON => ({ type: 'metaField', attrs: { field: name, round: null } })
const markdown = STORY_EXPORTERS.find((entry) => entry.id === 'markdown')!

afterEach(() => {
  vi.restoreAllMocks()
  storyKeyRing.clear()
})

/** A guest story: a title page with the author field, a chapter of two paragraphs and an empty chapter. */
async function guestStory(title: string, key: CryptoKey | null = null) {
  const created = await storyApi.createStory(LOCAL_WORKSPACE, title)
  const [first] = (await storyApi.fetchStory(LOCAL_WORKSPACE, created.id)).segments
  await storyApi.saveSegmentMeta(LOCAL_WORKSPACE, created.id, first!.id, { title: 'The Quay' })
  const front = await storyApi.addSegment(LOCAL_WORKSPACE, created.id, { kind: 'front-matter', title: 'Title page' })
  await storyApi.reorderSegments(LOCAL_WORKSPACE, created.id, [front.id, first!.id])
  await storyApi.addSegment(LOCAL_WORKSPACE, created.id, { title: 'Empty' })
  const write = async (chapterId: string, head: { manifestId: string, counter: number }, blocks: NodeJSON[]) => {
    const changed = await Promise.all(blocks.map(async (block) =>
      ({ blockId: block.attrs!.block_id as string, content: await sealContent(wrapContent(block), key), wordCount: 1 })))
    await storyApi.saveChapterEdit(LOCAL_WORKSPACE, created.id, chapterId, {
      order: changed.map((block) => block.blockId), changed, baseManifestId: head.manifestId, baseCounter: head.counter,
    })
  }
  await write(front.id, { manifestId: front.manifestId!, counter: front.counter! }, [para(text('by '), field('author'), field('isbn'))])
  const head = await storyApi.fetchChapterDoc(LOCAL_WORKSPACE, created.id, first!.id)
  await write(first!.id, head!, [para(text('Fog on the quay.')), para(text('A gull.'))])
  return storyApi.fetchStory(LOCAL_WORKSPACE, created.id)
}

function pageExport(story: Awaited<ReturnType<typeof guestStory>>) {
  const downloads: { blob: Blob, name: string }[] = []
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    downloads.push({ blob: blob as Blob, name: '' })
    return 'blob:export'
  })
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    downloads.at(-1)!.name = this.download
  })
  const lock = useStoryLock(story.id)
  const flush = vi.fn(async () => {})
  const exporter = useStoryPageExport({
    uid: () => LOCAL_WORKSPACE, storyId: story.id, story: ref(story), lock, flush,
    titlePageContext: () => ({ title: story.title, totalWords: 0, bookMeta: { author: 'Ada Quill' }, contact: null }),
    paragraphStyle: () => ({ ...DEFAULT_PARAGRAPH_STYLE }),
    displayName: () => 'Ada',
  })
  return { exporter, downloads, lock, flush }
}

describe('story-page export of a guest story', () => {
  it('writes Markdown with the title page resolved and an empty chapter as an empty paragraph', async () => {
    const story = await guestStory('My Book / Part 1')
    const { exporter, downloads, flush } = pageExport(story)
    await exporter.runFormatExport(markdown)
    expect(flush).toHaveBeenCalled()
    expect(downloads.map((download) => download.name)).toEqual(['My_Book_Part_1.md'])
    expect(await downloads[0]!.blob.text()).toBe('by Ada Quill\n\n---\n\n# The Quay\n\nFog on the quay.\n\nA gull.\n\n# Empty\n')
    expect(exporter.exporting.value).toBe(false)
  })

  it('exports an unprotected story file without asking', async () => {
    const story = await guestStory('')
    const { exporter, downloads } = pageExport(story)
    await exporter.exportWold()
    expect(exporter.showExportChoice.value).toBe(false)
    expect(downloads.map((download) => [download.name, download.blob.type])).toEqual([['story.wold', 'application/x-sqlite3']])
    const bundle = await readWoldFile(new Uint8Array(await downloads[0]!.blob.arrayBuffer()))
    expect(bundle.chapters.map((chapter) => chapter.title)).toEqual(['Title page', 'The Quay', 'Empty'])
  })

  it('asks for a protected story, and "plain" gives a file that opens with every text readable', async () => {
    const { record, key } = await createStoryEncryption('correct horse', null)
    const story = await guestStory('Salt', key)
    await storyApi.saveEncryption(LOCAL_WORKSPACE, story.id, record)
    await storyApi.saveStoryMeta(LOCAL_WORKSPACE, story.id, { book_meta: await sealString(JSON.stringify({ author: 'Ada Quill' }), key) })
    await storyApi.saveSegmentMeta(LOCAL_WORKSPACE, story.id, story.segments[1]!.id, {
      synopsis: await sealString('A storm', key), notes: await sealString('Keep the gull', key),
    })
    storyKeyRing.set(story.id, key)
    const { exporter, downloads } = pageExport({ ...story, encryption: record })

    await exporter.exportWold()
    expect(exporter.showExportChoice.value).toBe(true)
    expect(downloads).toEqual([])

    await exporter.runWoldExport('sealed')
    await exporter.runWoldExport('plain')
    const [sealedFile, plainFile] = await Promise.all(downloads.map(async (download) =>
      readWoldFile(new Uint8Array(await download.blob.arrayBuffer()))))
    const ciphers = (bundle: StoryBundle) => bundle.chapters.flatMap((chapter) =>
      chapter.pack.revisions.map((revision) => (revision.content as SealedEnvelope).cipher))
    expect(sealedFile!.encryption).toEqual(record)
    expect(new Set(ciphers(sealedFile!))).toEqual(new Set(['aes-256-gcm']))
    expect(plainFile!.encryption).toBeUndefined()
    expect(new Set(ciphers(plainFile!))).toEqual(new Set(['none']))
    expect(plainFile!.story.book_meta).toEqual({ author: 'Ada Quill' })
    expect(plainFile!.chapters[1]).toMatchObject({ synopsis: 'A storm', notes: 'Keep the gull' })
  })

  it('shows the unlock dialog instead of exporting locked content', async () => {
    const { key } = await createStoryEncryption('correct horse', null)
    const story = await guestStory('Salt', key)
    const { exporter, downloads, lock } = pageExport(story)
    await exporter.runFormatExport(markdown)
    expect(downloads).toEqual([])
    expect(lock.showUnlock.value).toBe(true)
    expect(exporter.exporting.value).toBe(false)
  })
})

describe('export rules', () => {
  function options(overrides: Partial<StoryExportOptions> = {}): StoryExportOptions {
    return {
      title: () => 'Salt', isEncrypted: () => false, flush: async () => {},
      fetchBundle: async () => ({ chapters: [], story: { title: 'Salt', status: 'drafting' } }) as unknown as StoryBundle,
      toPlainRevision: async (revision) => revision, openText: async (value) => String(value), readBookMeta: async () => ({}),
      composeWold: async () => new Uint8Array([1]), openChapters: async () => [], exportMeta: () => ({ title: 'Salt' }),
      download: vi.fn(), isLockedError: () => false, onLocked: vi.fn(), ...overrides,
    }
  }

  it('two clicks in a row give one file', async () => {
    const opts = options()
    const build = vi.fn(async () => new Blob(['x']))
    const { runFormatExport } = useStoryExport(opts)
    const exporter = { ...markdown, build } as StoryExporter
    await Promise.all([runFormatExport(exporter), runFormatExport(exporter)])
    expect(build).toHaveBeenCalledTimes(1)
    expect(opts.download).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['a story file', (run: ReturnType<typeof useStoryExport>) => run.runWoldExport('plain')],
    ['a document', (run: ReturnType<typeof useStoryExport>) => run.runFormatExport(markdown)],
  ])('a failed export of %s ends the busy state and passes the failure on', async (_kind, start) => {
    const exporting = ref(false)
    const failing = async () => { throw new Error('disk full') }
    const run = useStoryExport(options({ exporting, fetchBundle: failing, openChapters: failing }))
    const pending = start(run)
    expect(exporting.value).toBe(true)
    await expect(pending).rejects.toThrow('disk full')
    expect(exporting.value).toBe(false)
  })
})

describe('title-page fields in exports', () => {
  it('writes values as text with their marks, drops empty ones and empties that leave nothing', () => {
    const doc: NodeJSON = {
      type: 'doc',
      content: [
        { type: 'paragraph', content: [{ ...field('author'), marks: [{ type: 'strong' }] }] },
        { type: 'paragraph', content: [field('isbn')] },
      ],
    }
    expect(resolveTitlePageFields(doc, (name) => (name === 'author' ? 'Ada' : ''))).toEqual({
      type: 'doc',
      content: [
        { type: 'paragraph', content: [{ type: 'text', text: 'Ada', marks: [{ type: 'strong' }] }] },
        { type: 'paragraph' },
      ],
    })
  })
})
