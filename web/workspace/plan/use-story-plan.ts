// The writing page's plan: the book metadata it keeps opened, the plan texts of its chapters, the rows the plan
// view shows and the saves of both. Synopses, notes and book metadata are story text: sealed in a protected story.
import { computed, ref, type Ref } from 'vue'
import { activeManifest, type BookMeta, type ChapterPack, type NodeJSON } from '@library/model'
import type { FullStoryRecord, SegmentMetaPatch, StoryMetaPatch } from '@shell/api'
import type { SaveState } from '@workspace/story/save-state'
import { readBookMeta, sealBookMeta } from './book-meta'
import { planChapterRows } from './plan-rows'
import { usePlanTexts, type PlanText } from './use-plan-texts'

export interface StoryPlanOptions {
  story: Ref<FullStoryRecord | null>
  /** A finished story, or one whose key is not unlocked, takes no plan edits. */
  readOnly: () => boolean
  openText: (value: unknown) => Promise<string>
  openBlock: (content: unknown) => Promise<NodeJSON>
  /** Seals a text with the story key when one is unlocked; otherwise hands it back as it is. */
  sealText: (text: string) => Promise<unknown>
  firstBlock: (chapterId: string) => Promise<unknown>
  saveStoryMeta: (patch: StoryMetaPatch) => Promise<void>
  saveSegmentMeta: (chapterId: string, patch: SegmentMetaPatch) => Promise<void>
  setSaveState: (state: SaveState) => void
}

/** Stored content of the first block of a chapter pack's active text, or null when it has none. */
export function packFirstBlock(pack: ChapterPack): unknown {
  const entry = activeManifest(pack)?.entries[0]
  if (!entry) return null
  return pack.revisions.find((revision) => revision.block_id === entry.block_id && revision.rev_no === entry.rev_no)?.content ?? null
}

export function useStoryPlan(options: StoryPlanOptions) {
  const { story } = options
  const bookMeta = ref<BookMeta>({})
  const planTexts = usePlanTexts({
    chapters: () => (story.value?.segments ?? []).filter((segment) => segment.kind !== 'front-matter'),
    openText: options.openText,
    openBlock: options.openBlock,
    firstBlock: options.firstBlock,
  })

  const planRows = computed(() => planChapterRows(
    story.value?.segments ?? [], story.value?.chapter_numbering, planTexts.textFor, planTexts.openingFor))

  async function loadBookMeta(): Promise<void> {
    bookMeta.value = await readBookMeta(story.value?.book_meta, options.openText)
  }

  async function savePlanText(chapterId: string, patch: Partial<PlanText>): Promise<void> {
    if (!story.value || options.readOnly()) return
    const segment = story.value.segments.find((entry) => entry.id === chapterId)
    options.setSaveState('saving')
    try {
      const sealed: SegmentMetaPatch = {}
      for (const field of ['synopsis', 'notes'] as const) {
        const text = patch[field]
        if (text === undefined) continue
        sealed[field] = await options.sealText(text)
        if (segment) segment[field] = sealed[field]
      }
      planTexts.applyText(chapterId, patch)
      await options.saveSegmentMeta(chapterId, sealed)
      options.setSaveState('saved')
    } catch (error) {
      console.warn('plan text: save failed', error)
      options.setSaveState('error')
    }
  }

  async function saveBookMeta(meta: BookMeta): Promise<void> {
    const target = story.value
    if (!target || options.readOnly()) return
    bookMeta.value = meta
    options.setSaveState('saving')
    try {
      const stored = await sealBookMeta(meta, !!target.encryption, options.sealText)
      await options.saveStoryMeta({ book_meta: stored })
      target.book_meta = stored
      options.setSaveState('saved')
    } catch (error) {
      console.warn('book metadata: save failed', error)
      options.setSaveState('error')
    }
  }

  return { bookMeta, planTexts, planRows, loadBookMeta, savePlanText, saveBookMeta }
}
