// Every story operation of the guest workspace: device-only stories, each one database held by a story
// backend and worked on through one story repository, opened on first use and kept open for the page's life.

import {
  AUTHOR_AGENT, LOCAL_DICTIONARY_ID, PASS_TYPE_PROOFREAD, isChapterColor, isDictionaryPayload, isKnownStatus,
  isNumberingPattern, isPageSize, isSealed, normalizeDictionaryName, normalizeStatus, parseBookMeta, parseBundle,
  parseSegmentMeta, validParagraphStyle,
  type DictionaryData, type DictionaryRecord, type SealedEnvelope, type SegmentKind, type StoryBundle,
} from '@library/model'
import { isDesktopHost, invoke } from '@shell/ipc'
import { KeyedQueues } from '@shell/serial-queue'
import type { StoryBackend } from '../storage/backend'
import { BrowserStoryBackend, localStorageStore } from '../storage/browser-story-backend'
import type { StoryDbDriver } from '../storage/driver'
import { HostStoryBackend } from '../storage/host-story-backend'
import { planFields, planText, PLAN_FIELDS, type PlanFields } from '../storage/chapter-plan'
import { deleteDictionaryRow, readDictionaryRow, writeDictionaryRow, type StoryDictionaryRow } from '../storage/story-dictionary'
import { STORY_FILE_BUSY, isBusyError, isEmptyDatabase } from '../storage/story-file'
import {
  StoryRepository, type ChapterSummaryRow, type EditResult, type StoryPatch, type StoryRow,
} from '../storage/story-repository'
import { editChanges, toChapterDoc, type BlockEdit, type ChapterDoc } from './chapter-doc'
import { desktopFiles } from './desktop-files'
import type { SegmentSummary, StoryDetail, StorySummary } from './local-records'
import { bundleFromStory, bundleStoryPatch, writeBundleContent } from './portable'

interface OpenStory {
  store: StoryRepository
  driver: StoryDbDriver
  close(): Promise<void>
}

/** A backend that can tell whether a story exists without creating it (the desktop's story files). */
type ServiceBackend = StoryBackend & { exists?(id: string): Promise<boolean> }

export type Clock = () => number

const STORY_META_KEYS = [
  'title', 'status', 'target_wordcount', 'page_size', 'chapter_numbering', 'book_meta', 'paragraph_style', 'encryption',
] as const
type StoryMetaKey = typeof STORY_META_KEYS[number]
export type LocalStoryPatch = Partial<Record<StoryMetaKey, unknown>>

export type SegmentMetaFields = { title?: string } & PlanFields

const DEFAULT_DICTIONARY_NAME = 'Story dictionary'
const emptyDictionaryData = (): DictionaryData => ({ entries: [], dismissed: [] })

/** An out-of-date dictionary base, shaped like the web service's 409 so the facade treats both alike. */
export class DictionaryConflictError extends Error {
  readonly statusCode = 409
  readonly data: { conflict: { counter: number } }

  constructor(counter: number) {
    super('Dictionary was saved by another session')
    this.name = 'DictionaryConflictError'
    this.data = { conflict: { counter } }
  }
}

const isPresent = (fields: object, key: string) => (fields as Record<string, unknown>)[key] !== undefined

export class LocalStoryService {
  private readonly open = new Map<string, Promise<OpenStory>>()
  private readonly queues = new KeyedQueues()

  constructor(private readonly backend: ServiceBackend, private readonly clock: Clock) {}

  // ---- Stories ----

  async listStories(): Promise<StorySummary[]> {
    const summaries: StorySummary[] = []
    for (const id of await this.backend.list()) {
      try {
        summaries.push(await this.onQueue(id, async ({ store }) => storySummary(id, await store.getStory())))
      } catch (error) {
        const reason = isBusyError(error) ? STORY_FILE_BUSY : error
        console.warn(`listStories: skipping story "${id}" — failed to open`, reason)
      }
    }
    return summaries
  }

  async createStory({ title }: { title: string }): Promise<StoryDetail> {
    const id = crypto.randomUUID()
    const now = this.clock()
    const opening = this.createFile(id, title, now)
    this.remember(id, opening)
    let store: StoryRepository
    try {
      ({ store } = await opening)
      await store.addChapter({ kind: 'chapter', title: 'Chapter 1', now })
    } catch (error) {
      await this.discard(id)
      throw error
    }
    return this.onQueue(id, (story) => storyDetail(id, story))
  }

  fetchStory(id: string): Promise<StoryDetail> {
    return this.onQueue(id, (story) => storyDetail(id, story))
  }

  deleteStory(id: string): Promise<void> {
    return this.queues.run(id, () => this.discard(id))
  }

  async saveStoryMeta(id: string, patch: LocalStoryPatch): Promise<void> {
    const unknown = Object.keys(patch).find((key) => !(STORY_META_KEYS as readonly string[]).includes(key))
    if (unknown !== undefined) throw new Error(`saveStoryMeta: unknown key "${unknown}"`)
    const storyPatch = storyPatchOf(patch)
    await this.onQueue(id, ({ store }) => store.updateStory(storyPatch, this.clock()))
  }

  // ---- Chapter text and passes ----

  /**
   * Every revision of the story rewritten by `rewrite`, and the story dictionary's data by `rewriteDictionary`, in one
   * transaction (switching protection on or off). The dictionary keeps its counter: its words are unchanged.
   */
  rewriteRevisionContents(
    id: string, rewrite: (content: unknown) => Promise<unknown>, rewriteDictionary?: (data: unknown) => Promise<unknown>,
  ): Promise<number> {
    return this.onQueue(id, ({ store, driver }) => store.rewriteRevisionContents(rewrite, async () => {
      const row = rewriteDictionary && await readDictionaryRow(driver)
      if (!row?.parsed) return
      const next: StoryDictionaryRow = { ...row.parsed, data: await rewriteDictionary!(row.parsed.data) as StoryDictionaryRow['data'] }
      await writeDictionaryRow(driver, next)
    }))
  }

  fetchChapterDoc(id: string, chapterId: string): Promise<ChapterDoc> {
    return this.onQueue(id, async ({ store }) => toChapterDoc(await store.getChapterDoc(chapterId)))
  }

  saveChapterEdit(id: string, chapterId: string, edit: BlockEdit): Promise<EditResult> {
    return this.onQueue(id, ({ store }) => store.applyEdit(chapterId, {
      order: edit.order,
      changed: editChanges(edit),
      baseManifestId: edit.baseManifestId,
      baseCounter: edit.baseCounter,
      now: this.clock(),
    }))
  }

  recordPass(id: string, chapterId: string, blockId: string): Promise<{ manifestId: string, counter: number }> {
    return this.onQueue(id, ({ store }) =>
      store.recordPass(chapterId, blockId, { passType: PASS_TYPE_PROOFREAD, agent: AUTHOR_AGENT, now: this.clock() }))
  }

  removePass(id: string, chapterId: string, blockId: string): Promise<{ manifestId: string, counter: number, everPassed: boolean }> {
    return this.onQueue(id, ({ store }) => store.removePass(chapterId, blockId, { passType: PASS_TYPE_PROOFREAD, now: this.clock() }))
  }

  chapterProgress(id: string, chapterId: string): Promise<{ done: number, total: number }> {
    return this.onQueue(id, ({ store }) => store.chapterProgress(chapterId, PASS_TYPE_PROOFREAD))
  }

  // ---- Chapters ----

  addSegment(id: string, { kind, title, position }: { kind: SegmentKind, title: string, position?: number }) {
    return this.onQueue(id, async ({ store }) => {
      const chapterId = await store.addChapter({ kind, title, position, now: this.clock() })
      const document = await store.getChapterDoc(chapterId)
      const counts = await store.chapterProofCounts(chapterId, PASS_TYPE_PROOFREAD)
      return {
        id: chapterId,
        kind,
        title,
        word_count: 0,
        proofed_blocks: counts.proofed,
        touched_blocks: counts.touched,
        total_blocks: counts.total,
        manifestId: document.manifestId,
        counter: document.counter,
      }
    })
  }

  deleteSegment(id: string, chapterId: string): Promise<void> {
    return this.onQueue(id, ({ store }) => store.softDeleteChapter(chapterId, this.clock()))
  }

  restoreSegment(id: string, chapterId: string): Promise<void> {
    return this.onQueue(id, ({ store }) => store.restoreChapter(chapterId, this.clock()))
  }

  purgeSegment(id: string, chapterId: string): Promise<void> {
    return this.onQueue(id, ({ store }) => store.deleteChapter(chapterId, this.clock()))
  }

  reorderSegments(id: string, order: readonly string[]): Promise<void> {
    return this.onQueue(id, async ({ store }) => {
      const live = new Set((await store.listChapters()).map((chapter) => chapter.id))
      if (order.length !== live.size || new Set(order).size !== order.length || !order.every((chapterId) => live.has(chapterId))) {
        throw new Error("Order must be a permutation of the story's chapters")
      }
      const now = this.clock()
      for (const [index, chapterId] of order.entries()) await store.moveChapter(chapterId, index, now)
    })
  }

  async saveSegmentMeta(id: string, chapterId: string, fields: SegmentMetaFields): Promise<void> {
    const planPatch: PlanFields = {}
    for (const field of PLAN_FIELDS) if (isPresent(fields, field)) planPatch[field] = fields[field]
    if (!isPresent(fields, 'title') && Object.keys(planPatch).length === 0) return
    if (isPresent(planPatch, 'meta')) {
      const meta = parseSegmentMeta(planPatch.meta)
      if (!meta) throw new Error('saveSegmentMeta: invalid meta')
      planPatch.meta = meta
    }
    if (planPatch.color !== undefined && planPatch.color !== null && !isChapterColor(planPatch.color)) {
      throw new Error('saveSegmentMeta: invalid color')
    }
    await this.onQueue(id, async ({ store }) => {
      const now = this.clock()
      if (fields.title !== undefined) await store.renameChapter(chapterId, fields.title, now)
      if (Object.keys(planPatch).length > 0) {
        const current = planFields(await store.getChapterPlan(chapterId))
        await store.saveChapterPlan(chapterId, planText({ ...current, ...planPatch }), now)
      }
    })
  }

  // ---- The story's own dictionary ----

  fetchDictionary(id: string): Promise<DictionaryRecord | null> {
    return this.onQueue(id, async ({ driver }) => {
      const row = await readDictionaryRow(driver)
      if (!row.found || !row.parsed) return null
      const { name, data, save_counter, created_at, updated_at } = row.parsed
      return { id: LOCAL_DICTIONARY_ID, name, data, encryption: null, save_counter, created_at, updated_at }
    })
  }

  /** Saves against the stored counter; the story's `updated_at` is left alone. */
  async saveDictionary(id: string, { base, name, data }: { base: number, name?: string, data?: unknown }): Promise<{ counter: number }> {
    if (data !== undefined && !isDictionaryPayload(data)) throw new Error('saveDictionary: invalid dictionary data')
    let cleanName: string | undefined
    if (name !== undefined) {
      cleanName = normalizeDictionaryName(name) ?? undefined
      if (cleanName === undefined) throw new Error('saveDictionary: invalid dictionary name')
    }
    const newData = data as DictionaryData | SealedEnvelope | undefined
    return this.onQueue(id, async ({ driver }) => {
      const now = this.clock()
      const row = await readDictionaryRow(driver)
      const stored: StoryDictionaryRow = row.parsed ?? {
        name: DEFAULT_DICTIONARY_NAME, data: emptyDictionaryData(), save_counter: 0, created_at: now, updated_at: now,
      }
      const current = row.found ? stored.save_counter : 0
      if (base !== current) throw new DictionaryConflictError(current)
      const next: StoryDictionaryRow = {
        name: cleanName ?? stored.name,
        data: newData ?? stored.data,
        save_counter: current + 1,
        created_at: row.found ? stored.created_at : now,
        updated_at: now,
      }
      await writeDictionaryRow(driver, next)
      return { counter: next.save_counter }
    })
  }

  deleteDictionary(id: string): Promise<void> {
    return this.onQueue(id, ({ driver }) => deleteDictionaryRow(driver))
  }

  // ---- Portable stories ----

  exportPortableStory(id: string): Promise<StoryBundle> {
    return this.onQueue(id, ({ store, driver }) => bundleFromStory(store, driver, this.clock()))
  }

  /**
   * A new story holding the bundle's chapters (new chapter ids; every other id and revision number kept).
   * An import that fails part-way leaves no story behind: a half story in the list invites a retry into
   * duplicates.
   */
  async importPortableStory(bundle: unknown): Promise<StoryDetail> {
    const parsed = parseBundle(bundle)
    const raw = bundle as { encryption?: unknown }
    const id = crypto.randomUUID()
    const now = this.clock()
    const opening = this.createFile(id, parsed.story.title, now)
    this.remember(id, opening)
    await this.queues.run(id, async () => {
      try {
        const { store, driver } = await opening
        await writeBundleContent(driver, parsed.chapters, parsed.story_pack)
        await store.updateStory({ ...bundleStoryPatch(parsed.story), encryption: raw.encryption ?? null }, now)
      } catch (error) {
        await this.discard(id)
        throw error
      }
    })
    return this.fetchStory(id)
  }

  // ---- Opening ----

  private onQueue<T>(id: string, task: (story: OpenStory) => Promise<T>): Promise<T> {
    return this.queues.run(id, async () => task(await this.openExisting(id)))
  }

  private openExisting(id: string): Promise<OpenStory> {
    const cached = this.open.get(id)
    if (cached) return cached
    const opening = (async () => {
      // Opening a story file creates it when missing; a stale id must fail instead of leaving an empty file.
      if (this.backend.exists && !(await this.backend.exists(id))) throw new Error(`Story not found: ${id}`)
      const { driver, close } = await this.backend.open(id)
      try {
        const store = await StoryRepository.open(driver)
        await this.backend.commit(id)
        return { store, driver, close }
      } catch (error) {
        // Closed, so that the next try opens the file afresh (a busy file may be free by then).
        await close().catch(() => undefined)
        throw error
      }
    })()
    this.remember(id, opening)
    return opening
  }

  /** Keeps the promise for the id at once; a failure forgets it (if still the same) so a later call retries. */
  private remember(id: string, opening: Promise<OpenStory>): void {
    this.open.set(id, opening)
    opening.catch(() => {
      if (this.open.get(id) === opening) this.open.delete(id)
    })
  }

  /** A new story file, created again once when the first try failed on a still empty database. */
  private async createFile(id: string, title: string, now: number): Promise<OpenStory> {
    const { driver, close } = await this.backend.open(id)
    try {
      let store: StoryRepository
      try {
        store = await StoryRepository.create(driver, { title, now })
      } catch (error) {
        if (!(await isEmptyDatabase(driver))) throw error
        store = await StoryRepository.create(driver, { title, now })
      }
      await this.backend.commit(id)
      return { store, driver, close }
    } catch (error) {
      // Nobody else knows the id yet: the caller removes the file, so the connection goes first.
      await close().catch(() => undefined)
      throw error
    }
  }

  /** Closes the story's connection when it is open, forgets it and removes its database. */
  private async discard(id: string): Promise<void> {
    const cached = this.open.get(id)
    if (cached) {
      this.open.delete(id)
      const story = await cached.catch(() => null)
      await story?.close()
    }
    await this.backend.remove(id)
  }
}

let shared: LocalStoryService | undefined

/** The page's one local story service: story files under the desktop host, browser storage elsewhere. */
export function getLocalStoryService(): LocalStoryService {
  shared ??= new LocalStoryService(
    isDesktopHost()
      ? new HostStoryBackend(invoke, desktopFiles())
      : new BrowserStoryBackend(localStorageStore(window.localStorage)),
    () => Date.now(),
  )
  return shared
}

function storySummary(id: string, story: StoryRow): StorySummary {
  const summary: StorySummary = {
    id, title: story.title, status: story.phase, created_at: story.created_at, updated_at: story.updated_at,
  }
  for (const key of ['target_wordcount', 'page_size', 'chapter_numbering', 'book_meta', 'paragraph_style', 'encryption'] as const) {
    if (key in story) (summary as unknown as Record<string, unknown>)[key] = story[key]
  }
  return summary
}

function segmentSummary(chapter: ChapterSummaryRow): SegmentSummary {
  return {
    id: chapter.id,
    kind: chapter.kind,
    title: chapter.title,
    word_count: chapter.word_count,
    proofed_blocks: chapter.proofed_blocks,
    touched_blocks: chapter.touched_blocks,
    total_blocks: chapter.total_blocks,
    ...planFields(chapter.plan),
  }
}

/** The story with its chapter list: one statement whatever the number of chapters. */
async function storyDetail(id: string, { store }: OpenStory): Promise<StoryDetail> {
  const { story: row, chapters } = await store.storyWithChapters(PASS_TYPE_PROOFREAD)
  const story = storySummary(id, row)
  const live = chapters.filter((chapter) => chapter.deleted_at === null)
  const deleted: StoryDetail['deleted'] = []
  for (const chapter of chapters) {
    if (chapter.deleted_at !== null) deleted.push({ ...segmentSummary(chapter), deleted_at: chapter.deleted_at })
  }
  return { ...story, segment_order: live.map((chapter) => chapter.id), segments: live.map(segmentSummary), deleted }
}

/** The repository patch of a metadata save: values that fail their test are dropped, two kinds are refused. */
function storyPatchOf(patch: LocalStoryPatch): StoryPatch {
  const out: StoryPatch = {}
  const { title, status, target_wordcount: target, page_size: pageSize, chapter_numbering: numbering } = patch
  if (typeof title === 'string' && title.trim() !== '') out.title = title.trim()
  if (isKnownStatus(status)) out.phase = normalizeStatus(status)
  if (typeof target === 'number' && Number.isFinite(target) && target >= 0) out.target_wordcount = Math.floor(target)
  if (isPageSize(pageSize)) out.page_size = pageSize
  if (numbering === null || isNumberingPattern(numbering)) out.chapter_numbering = numbering
  if (isPresent(patch, 'book_meta')) {
    const value = patch.book_meta
    if (value === null || isSealed(value)) {
      out.book_meta = value
    } else {
      const meta = parseBookMeta(value)
      if (!meta) throw new Error('saveStoryMeta: invalid book_meta')
      out.book_meta = meta
    }
  }
  if (isPresent(patch, 'paragraph_style')) {
    const style = validParagraphStyle(patch.paragraph_style)
    if (!style) throw new Error('saveStoryMeta: invalid paragraph_style')
    out.paragraph_style = style
  }
  if (isPresent(patch, 'encryption')) out.encryption = patch.encryption
  return out
}
