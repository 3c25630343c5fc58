import { describe, expect, it, vi } from 'vitest'
import { loadSqlJs } from '../storage/sql-js-loader'
import { BrowserStoryBackend } from '../storage/browser-story-backend'
import { LocalStoryService } from './local-story-service'
import { composeWold, readWoldFile } from './wold-file'
import { memoryStore, sealed, T0 } from './testing/fixtures'

// Every case builds real story databases; a busy machine running the whole suite needs more than the default.
vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 })

/** A story with text, a pass, plan fields and a cut, exported as a bundle. */
async function exportedStory() {
  let now = T0
  const service = new LocalStoryService(new BrowserStoryBackend(memoryStore()), () => now)
  const story = await service.createStory({ title: 'Tide' })
  await service.saveStoryMeta(story.id, { status: 'proofreading', page_size: 'a5' })
  const chapterId = story.segment_order[0]!
  const [a, b] = [crypto.randomUUID(), crypto.randomUUID()]
  const head = await service.fetchChapterDoc(story.id, chapterId)
  await service.saveChapterEdit(story.id, chapterId, {
    order: [a, b],
    changed: [{ blockId: a, content: sealed('Low water'), wordCount: 2 }, { blockId: b, content: sealed('High'), wordCount: 1 }],
    baseManifestId: head.manifestId, baseCounter: head.counter,
  })
  await service.recordPass(story.id, chapterId, b)
  const doc = await service.fetchChapterDoc(story.id, chapterId)
  now += 1000
  await service.saveChapterEdit(story.id, chapterId, { order: [a], changed: [], baseManifestId: doc.manifestId, baseCounter: doc.counter })
  await service.saveSegmentMeta(story.id, chapterId, { notes: 'Check the tide tables', meta: { Place: 'Quay' } })
  return service.exportPortableStory(story.id)
}

async function withDatabase<T>(bytes: Uint8Array, fn: (db: import('sql.js').Database) => T): Promise<T> {
  const db = new (await loadSqlJs()).Database(bytes)
  try {
    return fn(db)
  } finally {
    db.close()
  }
}

describe('story files', () => {
  it('round-trips a bundle through a story file, the cut bin with counter 0', async () => {
    const bundle = await exportedStory()
    expect(bundle.story_pack?.cuts).toHaveLength(1)
    const back = await readWoldFile(await composeWold(bundle, T0), T0 + 5)
    expect(back).toEqual({ ...bundle, exported_at: T0 + 5 })
    expect(back.story_pack?.counter).toBe(0)
  })

  it('leaves the encryption column NULL when the bundle has none', async () => {
    const bundle = await exportedStory()
    expect(bundle.encryption).toBeUndefined()
    const value = await withDatabase(await composeWold(bundle), (db) => db.exec('SELECT encryption FROM story')[0]!.values[0]![0])
    expect(value).toBeNull()
  })

  it.each([
    ['a newer story file', 'UPDATE meta SET value = \'2\' WHERE key = \'format_version\'', 'This .wold file is version 2, newer than this app supports (1)'],
    ['another SQLite file', 'DELETE FROM meta WHERE key = \'format\'', 'Not a .wold file'],
  ])('refuses %s', async (_, change, message) => {
    const bytes = await withDatabase(await composeWold(await exportedStory()), (db) => {
      db.run(change)
      return db.export()
    })
    await expect(readWoldFile(bytes)).rejects.toThrow(message)
  })
})
