// The writing page's chapter commands, on the story session: its story and chapter loader, the open chapter's
// title field, its flush and its savers; the story service does the storing.
import { storyApi } from '@library/services/story-api'
import type { StorySession } from '@workspace/story/story-session'
import { useChapterActions, type ChapterPageContext } from './use-chapter-actions'

export interface StoryPageChaptersOptions {
  session: Pick<StorySession,
    'storyId' | 'uid' | 'story' | 'loader' | 'chapterTitle' | 'flush' | 'setSaveState' | 'isDirty' | 'saveNewChapter'
    | 'saveOpenChapter'>
  editor: ChapterPageContext['editor']
}

export function useStoryPageChapters({ session, editor }: StoryPageChaptersOptions) {
  const { uid } = session
  return useChapterActions({
    story: session.story,
    storyId: session.storyId,
    uid: () => uid.value,
    api: storyApi,
    setSaveState: session.setSaveState,
    isDirty: session.isDirty,
    headingTitle: session.chapterTitle,
    loader: session.loader,
    flush: session.flush,
    editor,
    saveNewChapter: session.saveNewChapter,
    saveOpenChapter: session.saveOpenChapter,
  })
}
