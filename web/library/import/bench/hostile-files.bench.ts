// Time and memory of the hostile files the import meets: a Word zip bomb (300 MB document part in about 1 MB),
// a Word file with a 20 MB picture, a story file of 10,000 chapters (about 10 MB) read and imported into guest
// storage in the browser and on the desktop (through the real host commands), and, for scale, an honest
// 150,000-word Word file through the archive check; and the size of what the app itself exports for a
// 150,000-word novel with its revisions, beside the size limit on story files. Memory is the peak growth of the process's resident set
// while the case runs, sampled every 10 ms, and the process's peak; for a process of its own, pick one case
// with -t. Prints each figure beside its goal.
//   cd web && npx vitest run --config library/import/bench/vitest.config.ts [-t zip]

import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { deflateRawSync } from 'node:zlib'
import { join } from 'node:path'
import { Document, HeadingLevel, ImageRun, Packer, Paragraph, TextRun } from 'docx'
import { Window } from 'happy-dom'
import JSZip from 'jszip'
import { describe, it } from 'vitest'
import {
  AUTHOR_AGENT, PASS_TYPE_PROOFREAD, StoryStatus, buildBundle, newChapterPack, sealContent, wrapContent, type BundleChapter,
} from '@library/model'
import { LocalStoryService } from '../../services/local-story-service'
import { bundleFromStory } from '../../services/portable'
import { composeWold } from '../../services/wold-file'
import { BrowserStoryBackend, type KeyValueStore } from '../../storage/browser-story-backend'
import { HostStoryBackend } from '../../storage/host-story-backend'
import { SqlJsDriver } from '../../storage/sql-js-driver'
import { loadSqlJs } from '../../storage/sql-js-loader'
import { StoryRepository } from '../../storage/story-repository'
import { nodeDesktopFiles } from '../../storage/testing/node-desktop-files'
import { startBridge } from '../../storage/testing/wold-db-bridge'
import { MAX_STORY_FILE_BYTES, checkDocxArchive, docxToDoc, parseStoryFile } from '..'
import { deflatedRepeats, noise, withPart, wordDocumentParts, zipArchive } from '../testing/zip-archive'

const MB = 1024 * 1024

// The Word conversion parses HTML; the story-database bridge needs Node's own URLs, so only the parser is lent.
globalThis.DOMParser ??= new Window().DOMParser as unknown as typeof DOMParser
const T0 = 1_700_000_000_000

async function measure(label: string, goal: { seconds: number, megabytes: number }, work: () => Promise<string>) {
  const before = process.memoryUsage().rss
  let peak = before
  const sampler = setInterval(() => { peak = Math.max(peak, process.memoryUsage().rss) }, 10)
  const started = performance.now()
  let outcome: string
  try {
    outcome = await work()
  } catch (error) {
    outcome = `refused: ${(error as Error).message}`
  }
  const seconds = (performance.now() - started) / 1000
  clearInterval(sampler)
  peak = Math.max(peak, process.memoryUsage().rss)
  const megabytes = (peak - before) / MB
  console.log([
    `${label}`,
    `  time   ${seconds.toFixed(2)} s   (goal under ${goal.seconds} s)`,
    `  memory +${megabytes.toFixed(0)} MB over the case's start, process peak ${(peak / MB).toFixed(0)} MB   `
      + `(goal under +${goal.megabytes} MB)`,
    `  ${outcome.slice(0, 140)}`,
  ].join('\n'))
}

function memoryStore(): KeyValueStore {
  const items = new Map<string, string>()
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => { items.set(key, value) },
    removeItem: (key) => { items.delete(key) },
    keys: () => [...items.keys()],
  }
}

async function longStoryFile(chapterCount: number): Promise<Uint8Array> {
  const content = await sealContent(wrapContent({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Rain on the quay. '.repeat(40) }] }] }), null)
  const chapters: BundleChapter[] = Array.from({ length: chapterCount }, (_, i) =>
    ({ kind: 'chapter', title: `Chapter ${i + 1}`, pack: newChapterPack(content, 160, 'drafting', T0) }))
  return composeWold(buildBundle({ title: 'Long', status: 'drafting' }, chapters, T0), T0)
}

async function novelDocx(): Promise<Uint8Array> {
  const vocabulary = 'the rain fell softly over quiet hills while she walked home remembering every word he never said'.split(' ')
  const children: Paragraph[] = []
  for (let chapter = 0; chapter < 30; chapter++) {
    children.push(new Paragraph({ text: `Chapter ${chapter + 1}`, heading: HeadingLevel.HEADING_1 }))
    for (let p = 0; p < 50; p++) {
      const words = Array.from({ length: 100 }, (_, i) => vocabulary[(chapter * 7 + p * 13 + i * 5) % vocabulary.length])
      children.push(new Paragraph({ children: [new TextRun(words.slice(0, 60).join(' ') + ' '), new TextRun({ text: words.slice(60).join(' '), italics: true })] }))
    }
  }
  return new Uint8Array(await Packer.toBuffer(new Document({ sections: [{ children }] })))
}

/**
 * The bundle the app exports for a 150,000-word novel (40 chapters of 50 paragraphs of 75 words) written in
 * "editing", so every revision is kept: each paragraph written once, then revised over the given number of writing
 * sessions (ten paragraphs each, two hours apart), then proofread. Words are drawn from a made-up vocabulary with
 * a skew like prose, so the sealed paragraphs compress about as real text does.
 */
async function revisedNovel(sessions: number) {
  let seed = 12345
  const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
  const letters = 'etaoinshrdlcumwfgypbvkjxqz'
  const vocabulary = Array.from({ length: 5000 }, () =>
    Array.from({ length: 2 + Math.floor(random() * 8) }, () => letters[Math.floor(random() ** 2 * letters.length)]).join(''))
  const paragraph = (blockId: string) => sealContent(wrapContent({
    type: 'paragraph',
    attrs: { block_id: blockId },
    content: [{ type: 'text', text: Array.from({ length: 75 }, () => vocabulary[Math.floor(random() ** 3 * vocabulary.length)]).join(' ') }],
  }), null)

  let now = T0
  const database = new (await loadSqlJs()).Database()
  try {
    const driver = new SqlJsDriver(database)
    const store = await StoryRepository.create(driver, { title: 'Novel', now })
    await store.updateStory({ phase: StoryStatus.EDITING }, now)
    for (let i = 0; i < 40; i++) await store.addChapter({ kind: 'chapter', title: `Chapter ${i + 1}`, now })
    const chapters = (await store.listChapters()).map(({ id }) => ({ id, blocks: Array.from({ length: 50 }, () => crypto.randomUUID()) }))
    const save = async ({ id, blocks }: { id: string, blocks: string[] }, changed: string[]) => {
      const { manifestId, counter } = await store.getChapterDoc(id)
      const contents = await Promise.all(changed.map(async (blockId) => ({ blockId, content: await paragraph(blockId), wordCount: 75 })))
      await store.applyEdit(id, { order: blocks, changed: contents, baseManifestId: manifestId, baseCounter: counter, now })
    }
    for (const chapter of chapters) await save(chapter, chapter.blocks)
    for (let session = 0; session < sessions; session++) {
      now += 2 * 60 * 60 * 1000
      const chapter = chapters[session % chapters.length]!
      await save(chapter, Array.from({ length: 10 }, (_, k) => chapter.blocks[(session * 7 + k * 5) % chapter.blocks.length]!))
    }
    for (const { id, blocks } of chapters) {
      for (const blockId of blocks) await store.recordPass(id, blockId, { passType: PASS_TYPE_PROOFREAD, agent: AUTHOR_AGENT, now })
    }
    return await bundleFromStory(store, driver, now)
  } finally {
    database.close()
  }
}

describe('hostile files', () => {
  it('Word zip bomb, 300 MB document part', async () => {
    const bomb = zipArchive(withPart(await wordDocumentParts(), {
      name: 'word/document.xml', data: new Uint8Array(), deflated: deflatedRepeats(300), claimedSize: 300 * MB,
    }))
    await measure(`Word zip bomb (${(bomb.byteLength / MB).toFixed(1)} MB file)`, { seconds: 1, megabytes: 50 },
      async () => { await docxToDoc(bomb); return 'imported' })
  })

  it('Word file with a 20 MB picture', async () => {
    const picture = new ImageRun({ type: 'png', data: noise(20 * MB), transformation: { width: 100, height: 100 } })
    const file = new Uint8Array(await Packer.toBuffer(new Document({ sections: [{ children: [new Paragraph({ children: [picture] })] }] })))
    await measure(`Word file with a 20 MB picture (${(file.byteLength / MB).toFixed(1)} MB file)`, { seconds: 1, megabytes: 100 },
      async () => { await docxToDoc(file); return 'imported' })
  })

  it('story file of 10,000 chapters', async () => {
    const file = await longStoryFile(10_000)
    const size = `${(file.byteLength / MB).toFixed(1)} MB`
    await measure(`Story file of 10,000 chapters (${size}): read`, { seconds: 5, megabytes: 500 }, async () => {
      const bundle = await parseStoryFile('long.wold', file)
      return `read ${bundle.chapters.length} chapters`
    })
    await measure(`Story file of 10,000 chapters (${size}): read and import into browser storage`, { seconds: 10, megabytes: 500 }, async () => {
      const service = new LocalStoryService(new BrowserStoryBackend(memoryStore()), () => T0)
      const story = await service.importPortableStory(await parseStoryFile('long.wold', file))
      return `imported ${story.segments.length} chapters`
    })
    const appData = await mkdtemp(join(tmpdir(), 'inkwold-bench-'))
    const bridge = startBridge(join(appData, 'wolds'))
    try {
      await measure(`Story file of 10,000 chapters (${size}): read and import into a desktop story file`, { seconds: 15, megabytes: 500 }, async () => {
        const service = new LocalStoryService(new HostStoryBackend(bridge.invoke, nodeDesktopFiles(appData)), () => T0)
        const story = await service.importPortableStory(await parseStoryFile('long.wold', file))
        return `imported ${story.segments.length} chapters`
      })
    } finally {
      await bridge.stop()
      await rm(appData, { recursive: true, force: true })
    }
  })

  it('honest 150,000-word Word file through the archive check', async () => {
    const file = await novelDocx()
    const text = await (await JSZip.loadAsync(file)).file('word/document.xml')!.async('uint8array')
    const ratio = text.byteLength / deflateRawSync(text).byteLength
    await measure(`Honest 150,000-word Word file (${(file.byteLength / MB).toFixed(2)} MB): archive check`, { seconds: 1, megabytes: 100 },
      async () => {
        await checkDocxArchive(file)
        return `passed; its text part is ${(text.byteLength / MB).toFixed(1)} MB, packed about ${ratio.toFixed(0)}-fold (limits: 32 MB, 200-fold)`
      })
  })

  it.each([300, 3000])('exports of a 150,000-word novel revised over %i sessions, beside the story-file limit', async (sessions) => {
    const bundle = await revisedNovel(sessions)
    const revisions = bundle.chapters.reduce((sum, chapter) => sum + chapter.pack.revisions.length, 0)
    const json = new TextEncoder().encode(JSON.stringify(bundle)).byteLength
    const wold = (await composeWold(bundle, T0)).byteLength
    console.log([
      `150,000-word novel, ${sessions} writing sessions (${revisions} paragraph revisions kept)`,
      `  .wold ${(wold / MB).toFixed(1)} MB, JSON ${(json / MB).toFixed(1)} MB   `
        + `(limit ${MAX_STORY_FILE_BYTES / MB} MB: ${(MAX_STORY_FILE_BYTES / Math.max(wold, json)).toFixed(1)}x the larger)`,
    ].join('\n'))
  })
})
