// Cost of opening a novel-length guest story on the desktop: a 30-chapter story of about 100k words in a story
// file, opened by a fresh page (story and chapter list, the first chapter's text, the story dictionary). Prints
// the SQL statements, the host round trips and the time; the goal is a handful of statements and under 0.5 s.
//   cd web && npx vitest run --config library/storage/bench/vitest.config.ts open-story

import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, describe, it } from 'vitest'
import { LocalStoryService } from '../../services/local-story-service'
import type { HostInvoke } from '../host-db-driver'
import { HostStoryBackend } from '../host-story-backend'
import { countingBackend } from '../testing/counting-driver'
import { nodeDesktopFiles } from '../testing/node-desktop-files'
import { startBridge, type WoldDbBridge } from '../testing/wold-db-bridge'

const CHAPTERS = 30
const PARAGRAPHS = 110
const WORDS = 30
const OPENS = 5

const paragraph = (seed: number) => Array.from({ length: WORDS }, (_, i) => `word${(seed + i) % 997}`).join(' ')
const envelope = (words: string) => ({ format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'none', data: btoa(words) })

describe('opening a 30-chapter story', () => {
  let appData = ''
  let bridge: WoldDbBridge | undefined
  beforeAll(async () => {
    appData = await mkdtemp(join(tmpdir(), 'inkwold-bench-'))
    bridge = startBridge(join(appData, 'wolds'))
  })
  afterAll(async () => {
    await bridge?.stop()
    await rm(appData, { recursive: true, force: true })
  })

  it('over the host commands', async () => {
    const writer = new LocalStoryService(new HostStoryBackend(bridge!.invoke, nodeDesktopFiles(appData)), Date.now)
    const story = await writer.createStory({ title: 'Bench' })
    for (let i = 1; i < CHAPTERS; i++) await writer.addSegment(story.id, { kind: 'chapter', title: `Chapter ${i + 1}` })
    const { segment_order: chapterIds } = await writer.fetchStory(story.id)
    for (const [c, chapterId] of chapterIds.entries()) {
      const doc = await writer.fetchChapterDoc(story.id, chapterId)
      const ids = Array.from({ length: PARAGRAPHS }, () => crypto.randomUUID())
      await writer.saveChapterEdit(story.id, chapterId, {
        order: ids,
        changed: ids.map((blockId, p) => ({ blockId, content: envelope(paragraph(c * PARAGRAPHS + p)), wordCount: WORDS })),
        baseManifestId: doc.manifestId, baseCounter: doc.counter,
      })
    }

    let roundTrips = 0
    const counted: HostInvoke = (command, args) => { roundTrips++; return bridge!.invoke(command, args) }
    const times: number[] = []
    let statements = 0
    let words = 0
    for (let i = 0; i < OPENS; i++) {
      // A fresh page: a new backend and service, so the file is opened and checked again.
      const counting = countingBackend(new HostStoryBackend(counted, nodeDesktopFiles(appData)))
      const reader = new LocalStoryService(counting.backend, Date.now)
      roundTrips = 0
      const start = performance.now()
      const detail = await reader.fetchStory(story.id)
      await reader.fetchChapterDoc(story.id, detail.segment_order[0]!)
      await reader.fetchDictionary(story.id)
      times.push(performance.now() - start)
      statements = counting.statements()
      words = detail.segments.reduce((sum, segment) => sum + segment.word_count, 0)
    }
    const median = times.sort((a, b) => a - b)[Math.floor(times.length / 2)]!
    console.log(`open ${CHAPTERS} chapters, ${words} words: ${statements} statements, ${roundTrips} host round trips, `
      + `${median.toFixed(1)} ms (goal < 500 ms: ${(median / 500).toFixed(2)}x)`)
  })
})
