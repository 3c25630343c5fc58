// Which chapter the writing page shows and its loading: one chapter at a time, the latest load wins.

import { ref, shallowRef } from 'vue'
import type { ManuscriptDoc } from '@library/model'

export interface ChapterLoaderOptions {
  /** False: loading does nothing (no workspace yet). */
  canLoad(): boolean
  /** Clears everything of the chapter shown before a load starts. */
  reset(): void
  /** Stores the latest text of the chapter shown; awaited before switching. */
  flush(): Promise<void>
  /** The document to show; a failure it does not handle itself shows the chapter error. */
  load(chapterId: string): Promise<ManuscriptDoc | null>
}

export function useChapterLoader(options: ChapterLoaderOptions) {
  const selectedSegmentId = ref<string | null>(null)
  const currentContent = shallowRef<ManuscriptDoc | null>(null)
  const loadingChapter = ref(false)
  const chapterError = ref(false)
  /** Counts loads: a document or report belonging to an earlier load is stale. */
  const generation = ref(0)
  /** The chapter each load showed, so that a late report of an editor still finds the chapter it came from. */
  const chapters = new Map<number, string>()

  async function loadChapter(chapterId: string): Promise<void> {
    if (!options.canLoad()) return
    const mine = ++generation.value
    chapters.set(mine, chapterId)
    currentContent.value = null
    chapterError.value = false
    loadingChapter.value = true
    options.reset()
    try {
      const doc = await options.load(chapterId)
      if (mine === generation.value) currentContent.value = doc
    } catch (error) {
      console.warn('chapter load failed:', error)
      if (mine === generation.value) chapterError.value = true
    } finally {
      if (mine === generation.value) loadingChapter.value = false
    }
  }

  async function selectChapter(chapterId: string): Promise<void> {
    if (chapterId === selectedSegmentId.value) return
    await options.flush()
    currentContent.value = null
    selectedSegmentId.value = chapterId
    await loadChapter(chapterId)
  }

  /** The chapter a load showed; null for a load that never ran. */
  const chapterOf = (load: number): string | null => chapters.get(load) ?? null

  return { selectedSegmentId, currentContent, loadingChapter, chapterError, generation, chapterOf, loadChapter, selectChapter }
}
