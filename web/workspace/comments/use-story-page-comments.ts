// The writing page's comments (account stories): the open chapter's list, read once its text is, and the
// comments typed on it, anchored once the text they point at is saved.
import type { Ref } from 'vue'
import { resolveWriterNames } from '@library/community/writer-names'
import { storyApi } from '@library/services/story-api'
import type { StorySession } from '@workspace/story/story-session'
import type { OpenedComment } from './comment-display'
import { storyCommentOps } from './story-comment-ops'
import { useStoryComments, type CommentEditor } from './use-story-comments'

export interface StoryPageCommentsOptions {
  session: Pick<StorySession, 'storyId' | 'uid' | 'lock' | 'loader' | 'saveState' | 'setSaveState' | 'settled'>
  selfUid(): string | null
  editor(): CommentEditor | null
  /** The comments drawer; a comment focused in the text opens it. */
  showComments: Ref<boolean>
}

export function useStoryPageComments({ session, selfUid, editor, showComments }: StoryPageCommentsOptions) {
  const { uid, lock, loader } = session
  const comments = useStoryComments({
    selfUid,
    editor,
    async settleContentSave() {
      await session.settled()
      if (session.saveState.value === 'error') throw new Error('The chapter with the comment\'s anchor was not saved')
    },
    onSaveState: session.setSaveState,
    ops: storyCommentOps({
      uid: () => uid.value,
      storyId: session.storyId,
      api: storyApi,
      sealText: (text) => lock.sealCommentText(text),
      resolveNames: resolveWriterNames,
    }),
    showComments,
  })

  /** The chapter's comments, opened; a list that cannot be read leaves the chapter without them, not unopened. */
  async function load(chapterId: string): Promise<void> {
    const generation = loader.generation.value
    try {
      const listed = await storyApi.listComments(uid.value, session.storyId, chapterId)
      const opened = await Promise.all(listed.map(lock.openComment))
      if (generation === loader.generation.value) void comments.setComments(opened as OpenedComment[])
    } catch (error) {
      console.warn('comments not loaded:', error)
    }
  }

  function add(): void {
    const chapterId = loader.selectedSegmentId.value
    if (chapterId) void comments.add(chapterId, { body: 'New comment' })
  }

  return { ...comments, load, add }
}
