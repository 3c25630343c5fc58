// The story session of an account story left by the writer, against the service stand-in: the real session with its
// save lane, account backend, working store and offline queue. The page's working store is an in-memory database:
// it must close when the page is left, but only after the saves the page reported have used it.
import { beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import type { SqlJsStatic } from 'sql.js'
import { useUserState } from '@shell/session/user-state'
import type { DraftCache } from '@library/drafts/draft-cache'
import { storyApi } from '@library/services/story-api'
import { docOf, emulatorToken, memoryDraftCache, openAccountRoad, packTexts, paragraph, useStandinService } from './testing/account-road'

vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 })

const session = vi.hoisted(() => ({ user: null as null | { uid: string, getIdToken(): Promise<string> } }))
vi.mock('@shell/session/firebase', () => ({ getClientAuth: () => ({ currentUser: session.user }) }))
vi.mock('@shell/notifications', () => ({ dismissMatching: vi.fn(async () => {}) }))

/** This device's draft cache, in memory. */
const device = vi.hoisted(() => ({ cache: null as DraftCache | null }))
vi.mock('@library/drafts/draft-cache', async (importActual) => ({
  ...await importActual<typeof import('@library/drafts/draft-cache')>(),
  getDraftCache: async () => device.cache,
}))

/** The in-memory databases the engine holds open right now (on an account page, only working stores use one). */
const engine = vi.hoisted(() => ({ open: new Set<object>() }))
vi.mock('@library/storage/sql-js-loader', async (importActual) => {
  const actual = await importActual<typeof import('@library/storage/sql-js-loader')>()
  return {
    ...actual,
    loadSqlJs: actual.createSqlJsLoader(async () => {
      const SQL: SqlJsStatic = await actual.loadSqlJs()
      class CountedDatabase extends SQL.Database {
        constructor(...args: ConstructorParameters<typeof SQL.Database>) {
          super(...args)
          engine.open.add(this)
        }

        override close(): void {
          engine.open.delete(this)
          super.close()
        }
      }
      return { ...SQL, Database: CountedDatabase }
    }),
  }
})

const { createStorySession } = await import('./story-session')

const UID = 'leaving-writer'

const standin = useStandinService()

beforeEach(() => {
  session.user = { uid: UID, getIdToken: async () => emulatorToken(UID) }
  device.cache = memoryDraftCache()
  engine.open.clear()
  setActivePinia(createPinia())
  useUserState().uid = UID
})

const newStory = async () => (await storyApi.createStory(UID, 'Harbour')).id

const writingPage = (storyId: string) => createStorySession({
  storyId, local: false, editor: () => null, beforeFirstChapter: async () => {}, chapterReset: () => {}, loadComments: () => {},
})

/** The writing page of the story, with its first chapter open. */
async function visit(storyId: string) {
  const page = writingPage(storyId)
  await page.open()
  expect(page.loader.currentContent.value).not.toBeNull()
  return page
}

/** Every text the service holds for the chapter, the active one first. */
const serverTexts = async (storyId: string, chapterId: string) =>
  packTexts((await storyApi.fetchChapterPack(UID, storyId, chapterId)).pack)

/** Every text of the chapter's save waiting in this device's offline queue, the active one first. */
const queuedTexts = async (storyId: string, chapterId: string) => {
  const pending = (await device.cache!.readStory(UID, storyId))?.pending.find((entry) => entry.segment_id === chapterId)
  return pending ? packTexts(pending.pack) : []
}

describe('leaving the writing page of an account story', () => {
  it.each([
    ['the service takes it', { delay: 200 }, serverTexts],
    ['the connection is lost on the way: it waits in the offline queue', { delay: 200, drop: true }, queuedTexts],
    ['the service refuses it: it waits in the offline queue', { delay: 200, status: 500 }, queuedTexts],
  ])('lands the save reported just before, then closes the working store: %s', async (_name, fault, landed) => {
    const storyId = await newStory()
    const page = await visit(storyId)
    const chapterId = page.loader.selectedSegmentId.value!
    expect(engine.open.size).toBe(1)

    // As the page is unmounted: the editor's last report, then the page is left.
    standin.faults.set('saveChapterPack', { ...fault, times: 1 })
    page.report(docOf(paragraph('p1', 'The last line before closing the laptop.')), page.loader.generation.value)
    page.leave()
    await page.settled()

    expect((await landed(storyId, chapterId))[0]).toBe('The last line before closing the laptop.')
    expect(engine.open.size).toBe(0)
  })

  it('keeps no working store from earlier visits', async () => {
    const storyId = await newStory()
    for (const line of ['Monday.', 'Tuesday.', 'Wednesday.']) {
      const page = await visit(storyId)
      page.report(docOf(paragraph('p1', line)), page.loader.generation.value)
      page.leave()
      await page.settled()
    }
    expect(engine.open.size).toBe(0)
  })

  it.each([
    ['merges another device\'s text', { delay: 200, times: 1 }, serverTexts],
    ['still meets a conflict', { status: 409, body: { statusCode: 409, data: { conflict: { counter: 99 } } } }, queuedTexts],
  ])('opens no new working store for a replay that %s after the page was left', async (_name, fault, landed) => {
    const storyId = await newStory()
    const chapterId = (await storyApi.fetchStory(UID, storyId)).segments[0]!.id
    const offline = await openAccountRoad(UID, storyId, device.cache!)
    await offline.open(chapterId)
    standin.faults.set('saveChapterPack', { drop: true })
    expect(await offline.save(chapterId, docOf(paragraph('o', 'Written on the train.')))).toMatchObject({ offline: true })
    standin.faults.clear()
    const elsewhere = await openAccountRoad(UID, storyId, memoryDraftCache())
    await elsewhere.open(chapterId)
    expect(await elsewhere.save(chapterId, docOf(paragraph('e', 'Written at home.')))).toMatchObject({ ok: true })
    await Promise.all([offline.store.close(), elsewhere.store.close()])

    // The page opens with the queued save while the service cannot be reached.
    standin.faults.set('saveChapterPack', { drop: true })
    const page = await visit(storyId)
    standin.faults.clear()
    standin.faults.set('saveChapterPack', fault)
    page.report(docOf(paragraph('o', 'Written on the train.'), paragraph('p', 'And on the platform.')), page.loader.generation.value)
    page.leave()
    await page.settled()
    // Whatever the save queued behind the close has run too.
    await page.settled()

    expect((await landed(storyId, chapterId)).join('\n')).toContain('And on the platform.')
    expect(engine.open.size).toBe(0)
  })

  it.each([
    ['while its record loads', 'fetchStory'],
    ['while its cut bin loads', 'fetchStoryPack'],
  ] as const)('reads nothing more and opens no working store when the page is left %s', async (_name, slowRead) => {
    const storyId = await newStory()
    const reads = [vi.spyOn(storyApi, 'fetchStory'), vi.spyOn(storyApi, 'fetchStoryPack'), vi.spyOn(storyApi, 'fetchChapterPack')]
    onTestFinished(() => reads.forEach((read) => read.mockRestore()))
    const readCount = () => reads.reduce((sum, read) => sum + read.mock.calls.length, 0)
    standin.faults.set(slowRead, { delay: 300, times: 1 })
    const page = writingPage(storyId)
    const opening = page.open()
    await vi.waitFor(() => expect(storyApi[slowRead]).toHaveBeenCalled())
    const readsBeforeLeaving = readCount()
    page.leave()
    await opening
    await page.settled()

    expect(readCount()).toBe(readsBeforeLeaving)
    expect(engine.open.size).toBe(0)
  })
})

describe('the app ending on the writing page of an account story', () => {
  it('stores the offline copy of the save the service took before the close hook answers', async () => {
    const storyId = await newStory()
    const page = await visit(storyId)
    const chapterId = page.loader.selectedSegmentId.value!

    page.report(docOf(paragraph('p1', 'Written just before the laptop was shut.')), page.loader.generation.value)
    await page.flushBeforeClose()

    expect((await serverTexts(storyId, chapterId))[0]).toBe('Written just before the laptop was shut.')
    // The copy was waiting to be written in the background: the app's next run, offline, opens with it.
    const cached = (await device.cache!.readStory(UID, storyId))!.contents[chapterId]!
    expect((await packTexts(cached.pack))[0]).toBe('Written just before the laptop was shut.')
    page.leave()
    await page.settled()
  })
})
