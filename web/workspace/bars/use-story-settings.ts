// The writing page's story settings: title, status, page size, paragraph style and word goal. Each saves only
// the field it changes and sets it on the page's story once the save has gone through, so a failed save leaves
// the story as it was (and the typed title in its field).
import { ref, watch, type Ref } from 'vue'
import { DEFAULT_PAGE_SIZE, isSelectableStatus, type ParagraphStyle, type StoryStatus } from '@library/model'
import type { StoryMetaPatch, StoryRecord } from '@shell/api'
import type { SaveState } from '@workspace/story/save-state'
import { goalDraftOf, goalOfDraft } from './word-totals'

export interface StorySettingsOptions {
  story: Ref<StoryRecord | null>
  saveStoryMeta: (patch: StoryMetaPatch) => Promise<void>
  /** Copies a change into the story lists, so they show it without a reload. */
  applyStoryPatch: (patch: Partial<StoryRecord>) => void
  setSaveState: (state: SaveState) => void
  /** The save state as after a chapter save: still "saving" when the author typed meanwhile. */
  settleAsAfterSave: () => void
  /** Stores the latest text before the story becomes read-only. */
  flush: () => Promise<void>
}

/** Leaving these for drafting stops new edits from keeping history, so the author is asked first. */
const HISTORY_STATUSES: readonly string[] = ['proofreading', 'editing']

export function useStorySettings(options: StorySettingsOptions) {
  const { story } = options
  const titleDraft = ref('')
  const targetDraft = ref<number | null>(null)
  const draftingConfirmOpen = ref(false)

  watch(() => story.value?.title, (title) => { titleDraft.value = title ?? '' }, { immediate: true })
  watch(() => story.value?.target_wordcount, (target) => { targetDraft.value = goalDraftOf(target) }, { immediate: true })

  const finished = () => story.value?.status === 'finished'

  /** True once the story holds the change. */
  async function save(patch: StoryMetaPatch, settle: () => void = () => options.setSaveState('saved')): Promise<boolean> {
    const target = story.value
    if (!target) return false
    options.setSaveState('saving')
    try {
      await options.saveStoryMeta(patch)
    } catch (error) {
      console.warn('story settings: save failed', error)
      options.setSaveState('error')
      return false
    }
    Object.assign(target, patch)
    settle()
    return true
  }

  async function saveTitle(): Promise<void> {
    if (!story.value || finished()) return
    const title = titleDraft.value.trim()
    if (title === '' || title === story.value.title) return
    if (await save({ title })) options.applyStoryPatch({ title })
  }

  async function applyStatus(status: StoryStatus): Promise<void> {
    if (status === 'finished') await options.flush()
    if (await save({ status })) options.applyStoryPatch({ status })
  }

  async function selectStatus(status: StoryStatus): Promise<void> {
    const current = story.value?.status
    if (!story.value || status === current || !isSelectableStatus(status)) return
    if (status === 'drafting' && HISTORY_STATUSES.includes(current ?? '')) {
      draftingConfirmOpen.value = true
      return
    }
    await applyStatus(status)
  }

  async function confirmDrafting(): Promise<void> {
    draftingConfirmOpen.value = false
    await applyStatus('drafting')
  }

  async function selectPageSize(id: string): Promise<void> {
    if (!story.value || id === (story.value.page_size ?? DEFAULT_PAGE_SIZE)) return
    await save({ page_size: id })
  }

  async function saveParagraphStyle(style: ParagraphStyle): Promise<void> {
    if (!story.value || finished()) return
    await save({ paragraph_style: { ...style } })
  }

  async function saveTarget(): Promise<void> {
    if (!story.value || finished()) return
    const goal = goalOfDraft(targetDraft.value)
    if (goal === (story.value.target_wordcount ?? 0)) return
    await save({ target_wordcount: goal }, options.settleAsAfterSave)
  }

  return {
    titleDraft, targetDraft, draftingConfirmOpen,
    saveTitle, selectStatus, confirmDrafting, selectPageSize, saveParagraphStyle, saveTarget,
  }
}
