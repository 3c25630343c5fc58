// What the writing page does for each chapter command: open, add, add front matter, reorder, split at the caret,
// rename, number, edit details, delete to the bin, restore and delete for good. The page lends its story, its
// chapter loader, its flush and its save lane; the story service does the storing.

import { computed, ref, type Ref, type ShallowRef } from 'vue'
import { countWords, headingParts, parseChapterHeading, restampBlockIds, type ManuscriptDoc, type SegmentMeta } from '@library/model'
import type { storyApi } from '@library/services/story-api'
import type { FullStoryRecord, SegmentRecord } from '@shell/api'
import type { SplitDocs } from '@workspace/editor'
import { stateAfterSave } from '@workspace/story/save-road'
import type { SaveState } from '@workspace/story/save-state'
import type { SaverResult } from '@workspace/story/savers'
import { groupedOrder, useChapterOrder } from './chapter-order'
import { frontMatterTemplate } from './front-matter-templates'
import { numberingPattern } from './numbering'

type ChapterCalls = Pick<typeof storyApi,
  'addSegment' | 'reorderSegments' | 'saveSegmentMeta' | 'deleteSegment' | 'restoreSegment' | 'purgeSegment' | 'saveStoryMeta'>

type AddedSegment = Awaited<ReturnType<ChapterCalls['addSegment']>>

export interface ChapterHead {
  manifestId: string
  counter: number
}

export interface ChapterPageContext {
  story: Ref<FullStoryRecord | null>
  storyId: string
  uid(): string | null
  api: ChapterCalls
  setSaveState(state: SaveState): void
  /** Whether the author typed since the last change report started its save. */
  isDirty(): boolean
  /** The text of the open chapter's title field. */
  headingTitle: Ref<string>
  loader: {
    selectedSegmentId: Ref<string | null>
    currentContent: ShallowRef<ManuscriptDoc | null>
    loadChapter(id: string): Promise<void>
    /** Flushes the open chapter, then loads this one. */
    selectChapter(id: string): Promise<void>
  }
  /** The editor's pending change report sent, and every save in flight settled. */
  flush(): Promise<void>
  editor(): { splitAtCursor(): SplitDocs | null, cancelPending(): void } | null
  /** The first save of a chapter just added (every block new); `head` is a guest chapter's empty manifest. */
  saveNewChapter(chapterId: string, doc: ManuscriptDoc, head: ChapterHead): Promise<SaverResult>
  /**
   * Saves `doc` as the open chapter against the chapter base, once the saves before it have settled; the base
   * follows the save. Null when there is no base.
   */
  saveOpenChapter(chapterId: string, doc: ManuscriptDoc, wordCount: number): Promise<SaverResult | null>
}

export interface ChapterDetails {
  title: string
  meta: SegmentMeta
  color: string | null
}

/** The segment as the list keeps it: a guest chapter's manifest head is only for its first save. */
function listed(added: AddedSegment, wordCount?: number): SegmentRecord {
  const { manifestId: _manifestId, counter: _counter, ...segment } = added
  return wordCount === undefined ? segment : { ...segment, word_count: wordCount }
}

function headOf(added: AddedSegment): ChapterHead {
  return { manifestId: added.manifestId ?? '', counter: added.counter ?? 0 }
}

/** The state after several saves of one action: a refusal or queueing shows over a plain success. */
function stateAfterSaves(results: Extract<SaverResult, { ok: true }>[]): SaveState {
  const states = results.map((result) => stateAfterSave(result, false))
  if (states.includes('error')) return 'error'
  return states.includes('offline') ? 'offline' : 'saved'
}

export function useChapterActions(ctx: ChapterPageContext) {
  const { story, storyId, api, loader, headingTitle } = ctx

  const finished = computed(() => story.value?.status === 'finished')
  const segments = computed<SegmentRecord[]>(() => story.value?.segments ?? [])
  const deleted = computed<SegmentRecord[]>(() => story.value?.deleted ?? [])
  const numbering = computed(() => numberingPattern(story.value?.chapter_numbering))

  const addingChapter = ref(false)
  const addingFrontMatter = ref(false)
  const splitting = ref(false)
  const deleting = ref(false)
  const purging = ref(false)
  /** Pending dialogs: the chapter to delete, the bin entry to purge, the segment whose details are edited. */
  const toDelete = ref<SegmentRecord | null>(null)
  const toPurge = ref<SegmentRecord | null>(null)
  const detailsOf = ref<SegmentRecord | null>(null)
  const numberingOpen = ref(false)

  /** The uid when the story can be changed: loaded, not finished, with a workspace. */
  function writableUid(): string | null {
    return story.value && !finished.value ? ctx.uid() : null
  }

  function setSegments(next: SegmentRecord[]): void {
    if (!story.value) return
    story.value.segments = next
    story.value.segment_order = next.map((segment) => segment.id)
  }

  function segmentById(id: string): SegmentRecord | undefined {
    return story.value?.segments.find((segment) => segment.id === id)
  }

  function adoptTitle(id: string, title: string): void {
    const segment = segmentById(id)
    if (segment) segment.title = title
    if (loader.selectedSegmentId.value === id) headingTitle.value = title
  }

  /** Shows another segment without flushing (the one shown is gone or already stored); null shows none. */
  async function show(id: string | null): Promise<void> {
    loader.currentContent.value = null
    loader.selectedSegmentId.value = id
    if (id) await loader.loadChapter(id)
  }

  // ---- Order: shown at once, put back when the service refuses it ----

  /** True once the story keeps the order. */
  async function commitOrder(next: SegmentRecord[]): Promise<boolean> {
    const uid = writableUid()
    if (!uid) return false
    const kept = segments.value
    setSegments(next)
    const shown = story.value!.segments
    try {
      await api.reorderSegments(uid, storyId, next.map((segment) => segment.id))
      return true
    } catch (error) {
      console.warn('chapter order not saved:', error)
      // A later order the author made meanwhile stays; only this one is taken back.
      if (story.value?.segments === shown) setSegments(kept)
      return false
    }
  }

  const order = useChapterOrder({ segments, commit: async (next) => { await commitOrder(next) } })

  const currentIsFrontMatter = computed(() => {
    const id = loader.selectedSegmentId.value
    return id !== null && segmentById(id)?.kind === 'front-matter'
  })

  const currentHeadingParts = computed(() => {
    const id = loader.selectedSegmentId.value
    if (!id || currentIsFrontMatter.value) return null
    const position = order.chapters.value.findIndex((segment) => segment.id === id)
    return position < 0 ? null : headingParts(numbering.value, position + 1)
  })

  // ---- Adding ----

  async function addChapter(): Promise<void> {
    const uid = writableUid()
    if (!uid || addingChapter.value) return
    addingChapter.value = true
    try {
      const added = await api.addSegment(uid, storyId)
      setSegments([...segments.value, listed(added)])
      await loader.selectChapter(added.id)
    } catch (error) {
      console.warn('add chapter failed:', error)
    } finally {
      addingChapter.value = false
    }
  }

  async function addFrontMatter(templateId: string): Promise<void> {
    const uid = writableUid()
    const template = frontMatterTemplate(templateId)
    if (!uid || addingFrontMatter.value || !template) return
    addingFrontMatter.value = true
    ctx.setSaveState('saving')
    try {
      const added = await api.addSegment(uid, storyId, { kind: 'front-matter', title: template.title })
      const doc = restampBlockIds(template.build(), { fresh: true })
      const result = await ctx.saveNewChapter(added.id, doc, headOf(added))
      if (!result.ok) throw new Error('front matter: saving the template failed')
      setSegments([...segments.value, listed(added, countWords(doc))])
      // Unordered, the page stays listed last, where the story (and every export) keeps it: the author is told.
      const ordered = await commitOrder(groupedOrder(segments.value))
      ctx.setSaveState(ordered ? stateAfterSave(result, ctx.isDirty()) : 'error')
      await loader.selectChapter(added.id)
    } catch (error) {
      console.warn('add front matter failed:', error)
      ctx.setSaveState('error')
    } finally {
      addingFrontMatter.value = false
    }
  }

  // ---- Splitting at the caret ----

  async function splitChapter(): Promise<void> {
    const uid = writableUid()
    const openId = loader.selectedSegmentId.value
    const editor = ctx.editor()
    if (!uid || splitting.value || !openId || !editor || currentIsFrontMatter.value) return
    const halves = editor.splitAtCursor()
    if (!halves) return
    // The split stores both halves itself; a pending report of the whole chapter must not follow it.
    editor.cancelPending()
    splitting.value = true
    ctx.setSaveState('saving')
    let added: AddedSegment | null = null
    try {
      const beforeWords = countWords(halves.before)
      const afterWords = countWords(halves.after)
      // The tail is stored in its new chapter before it leaves this one: a failure on the way loses nothing.
      added = await api.addSegment(uid, storyId)
      const created = await ctx.saveNewChapter(added.id, halves.after, headOf(added))
      if (!created.ok) throw new Error('split: saving the new chapter failed')
      const withCount = (segment: SegmentRecord) => (segment.id === openId ? { ...segment, word_count: beforeWords } : segment)
      const next = segments.value.flatMap((segment) =>
        segment.id === openId ? [withCount(segment), listed(added!, afterWords)] : [segment])
      const trimmed = await ctx.saveOpenChapter(openId, halves.before, beforeWords)
      if (!trimmed?.ok) {
        // The text now stands in both chapters; the new one is listed so that the author sees where it went.
        setSegments([...segments.value, listed(added, afterWords)])
        throw new Error('split: the first chapter could not be trimmed; its end is in both chapters')
      }
      try {
        await api.reorderSegments(uid, storyId, next.map((segment) => segment.id))
      } catch (error) {
        // The new chapter holds the end of the text: it is shown where the story keeps it, at the end.
        setSegments([...segments.value.map(withCount), listed(added, afterWords)])
        throw error
      }
      setSegments(next)
      ctx.setSaveState(stateAfterSaves([trimmed, created]))
      await show(added.id)
    } catch (error) {
      console.warn('split failed:', error)
      ctx.setSaveState('error')
      if (added && !segmentById(added.id)) await binEmptyChapter(uid, added.id)
    } finally {
      splitting.value = false
    }
  }

  /** A chapter a failed split added but could not fill goes to the bin, out of the author's way. */
  async function binEmptyChapter(uid: string, chapterId: string): Promise<void> {
    await api.deleteSegment(uid, storyId, chapterId).catch((error) => console.warn('empty chapter left in the story:', error))
  }

  // ---- Bin ----

  function askDelete(segment: SegmentRecord): void {
    toDelete.value = segment
  }

  async function confirmDelete(): Promise<void> {
    const uid = writableUid()
    const target = toDelete.value
    if (!uid || !target || deleting.value) return
    deleting.value = true
    try {
      const wasOpen = loader.selectedSegmentId.value === target.id
      if (wasOpen) await ctx.flush()
      await api.deleteSegment(uid, storyId, target.id)
      const binned = { ...(segmentById(target.id) ?? target), deleted_at: Date.now() }
      const remaining = segments.value.filter((segment) => segment.id !== target.id)
      setSegments(remaining)
      story.value!.deleted = [binned, ...deleted.value]
      toDelete.value = null
      if (wasOpen) await show(groupedOrder(remaining)[0]?.id ?? null)
    } catch (error) {
      console.warn('delete chapter failed:', error)
    } finally {
      deleting.value = false
    }
  }

  async function restore(id: string): Promise<void> {
    const uid = writableUid()
    const entry = deleted.value.find((segment) => segment.id === id)
    if (!uid || !entry) return
    try {
      await api.restoreSegment(uid, storyId, id)
      const { deleted_at: _deletedAt, ...segment } = entry
      story.value!.deleted = deleted.value.filter((segment) => segment.id !== id)
      setSegments([...segments.value, segment])
    } catch (error) {
      console.warn('restore chapter failed:', error)
      ctx.setSaveState('error')
    }
  }

  function askPurge(entry: SegmentRecord): void {
    toPurge.value = entry
  }

  async function confirmPurge(): Promise<void> {
    const uid = writableUid()
    const target = toPurge.value
    if (!uid || !target || purging.value) return
    purging.value = true
    try {
      await api.purgeSegment(uid, storyId, target.id)
      story.value!.deleted = deleted.value.filter((segment) => segment.id !== target.id)
      toPurge.value = null
    } catch (error) {
      console.warn('purge chapter failed:', error)
    } finally {
      purging.value = false
    }
  }

  // ---- Titles, numbering, details ----

  async function saveHeadingTitle(): Promise<void> {
    const uid = writableUid()
    const id = loader.selectedSegmentId.value
    if (!uid || !id) return
    const title = headingTitle.value.trim()
    if (title === '' || title === segmentById(id)?.title) return
    ctx.setSaveState('saving')
    try {
      await api.saveSegmentMeta(uid, storyId, id, { title })
      adoptTitle(id, title)
      ctx.setSaveState('saved')
    } catch (error) {
      console.warn('chapter title not saved:', error)
      ctx.setSaveState('error')
    }
  }

  async function saveNumbering(format: string | null, clean: boolean): Promise<void> {
    const uid = ctx.uid()
    const current = story.value
    if (!uid || !current) return
    ctx.setSaveState('saving')
    try {
      if (format !== (current.chapter_numbering ?? null)) {
        await api.saveStoryMeta(uid, storyId, { chapter_numbering: format })
        current.chapter_numbering = format
      }
      if (format !== null && clean) {
        await Promise.all(order.chapters.value.map(async ({ id, title }) => {
          const bare = parseChapterHeading(format, title)
          if (bare === null || bare === title) return
          await api.saveSegmentMeta(uid, storyId, id, { title: bare })
          adoptTitle(id, bare)
        }))
      }
      ctx.setSaveState('saved')
    } catch (error) {
      console.warn('chapter numbering not saved:', error)
      ctx.setSaveState('error')
    }
  }

  function openDetails(segment: SegmentRecord): void {
    detailsOf.value = segment
  }

  async function saveDetails(details: ChapterDetails): Promise<void> {
    const uid = ctx.uid()
    const target = detailsOf.value
    if (!uid || !story.value || !target) return
    ctx.setSaveState('saving')
    try {
      await api.saveSegmentMeta(uid, storyId, target.id, { title: details.title, meta: details.meta, color: details.color })
      const segment = segmentById(target.id)
      if (segment) Object.assign(segment, { meta: details.meta, color: details.color })
      adoptTitle(target.id, details.title)
      ctx.setSaveState('saved')
    } catch (error) {
      console.warn('chapter details not saved:', error)
      ctx.setSaveState('error')
    }
  }

  return {
    finished,
    segments,
    deleted,
    numbering,
    frontMatter: order.frontMatter,
    chapters: order.chapters,
    currentIsFrontMatter,
    currentHeadingParts,
    addingChapter,
    addingFrontMatter,
    splitting,
    deleting,
    purging,
    toDelete,
    toPurge,
    detailsOf,
    numberingOpen,
    select: loader.selectChapter,
    move: order.move,
    reorder: order.reorder,
    addChapter,
    addFrontMatter,
    splitChapter,
    askDelete,
    confirmDelete,
    restore,
    askPurge,
    confirmPurge,
    saveHeadingTitle,
    saveNumbering,
    openDetails,
    saveDetails,
  }
}

export type ChapterActions = ReturnType<typeof useChapterActions>
