// The writing page's plan view: the book's metadata and every chapter's plan, shown instead of the manuscript
// (which stays mounted behind it, keeping its unsaved text).
import { ref, watch } from 'vue'
import type { SegmentRecord } from '@shell/api'
import { storyApi } from '@library/services/story-api'
import type { StorySession } from '@workspace/story/story-session'
import { useStoryPlan } from './use-story-plan'

export interface StoryPagePlanOptions {
  session: Pick<StorySession, 'storyId' | 'uid' | 'story' | 'lock' | 'loader' | 'flush' | 'firstBlock' | 'setSaveState'>
  /** A finished story's plan is shown, not edited. */
  finished(): boolean
  /** Opens a chapter's details dialog. */
  openDetails(segment: SegmentRecord): void
}

export function useStoryPagePlan({ session, finished, openDetails }: StoryPagePlanOptions) {
  const { uid, story, lock, loader } = session
  const shown = ref(false)
  const plan = useStoryPlan({
    story,
    // Without the key a protected story's plan texts cannot be opened, so nothing typed may replace them.
    readOnly: () => finished() || lock.locked.value,
    openText: lock.openText,
    openBlock: lock.openBlock,
    sealText: lock.sealCommentText,
    firstBlock: session.firstBlock,
    saveStoryMeta: (patch) => storyApi.saveStoryMeta(uid.value, session.storyId, patch),
    saveSegmentMeta: (chapterId, patch) => storyApi.saveSegmentMeta(uid.value, session.storyId, chapterId, patch),
    setSaveState: session.setSaveState,
  })

  // A chapter load or reload replaces the open chapter's text, so its opening lines are read again.
  watch(loader.currentContent, () => {
    const chapterId = loader.selectedSegmentId.value
    if (chapterId) plan.planTexts.invalidateOpening(chapterId)
  })

  /** The plan view opens on the latest text: the manuscript is stored first, and the opening lines read afresh. */
  async function toggle(): Promise<void> {
    if (shown.value) {
      shown.value = false
      return
    }
    await session.flush()
    shown.value = true
    void plan.planTexts.load()
  }

  async function writeChapter(chapterId: string): Promise<void> {
    shown.value = false
    await loader.selectChapter(chapterId)
  }

  function openChapterDetails(chapterId: string): void {
    const segment = story.value?.segments.find((entry) => entry.id === chapterId)
    if (segment) openDetails(segment)
  }

  return { ...plan, shown, toggle, writeChapter, openChapterDetails }
}
