// The reader page's state: a story someone shared with the signed-in user, one chapter at a time with the
// reader's own comment threads on it, and the feedback the reader sends. Everything goes through the shared-story
// endpoints with the share link's token, when there is one; nothing is cached or queued.
import { computed, reactive, ref, shallowRef } from 'vue'
import { isChapterPack } from '@library/model'
import {
  addSharedComment, fetchSharedSegment, fetchSharedStory, listSharedComments, replySharedComment,
  type CommentRecord, type SharedStoryRecord,
} from '@shell/api'
import { dismissMatching } from '@shell/notifications'
import { useUserState } from '@shell/session/user-state'
import { useChapterLoader } from '@workspace/story/use-chapter-loader'
import { assembleReaderDoc } from './assemble-reader-doc'

export const SEND_FAILED_TEXT = 'Couldn\'t send the comment — try again.'

export function useSharedStory(storyId: string, token: string | null) {
  const user = useUserState()
  const story = shallowRef<SharedStoryRecord | null>(null)
  const loading = ref(true)
  const failed = ref(false)
  const comments = ref<CommentRecord[]>([])
  const activeCommentId = ref<string | null>(null)
  const compose = reactive({ open: false, quote: '', sending: false, error: null as string | null })

  /** The comments panel knows only the author by name; the reader is "You". */
  const names = computed<Record<string, string>>(() =>
    (story.value ? { [story.value.owner_uid]: story.value.owner_name } : {}))

  const loader = useChapterLoader({
    canLoad: () => true,
    reset: () => {
      comments.value = []
      activeCommentId.value = null
    },
    // The reader never edits, so there is nothing to store before switching.
    flush: async () => undefined,
    async load(segmentId) {
      const [segment, list] = await Promise.all([
        fetchSharedSegment(storyId, segmentId, token),
        listSharedComments(storyId, segmentId, token),
      ])
      if (!isChapterPack(segment?.content)) throw new Error('Invalid segment content')
      const doc = await assembleReaderDoc(segment.content)
      if (loader.selectedSegmentId.value === segmentId) comments.value = list
      return doc
    },
  })

  async function load(): Promise<void> {
    try {
      story.value = await fetchSharedStory(storyId, token)
      if (user.uid) {
        void dismissMatching(user.uid, (entry) =>
          entry.type === 'request-feedback' && (entry as { story_id?: unknown }).story_id === storyId)
      }
      const first = story.value.segments?.[0]
      if (first) {
        loader.selectedSegmentId.value = first.id
        await loader.loadChapter(first.id)
      }
    } catch (error) {
      console.warn('shared story: load failed', error)
      failed.value = true
    } finally {
      loading.value = false
    }
  }

  function openCompose(quote: string): void {
    compose.quote = quote
    compose.error = null
    compose.open = true
  }

  async function sendFeedback(text: string): Promise<void> {
    const segmentId = loader.selectedSegmentId.value
    const body = text.trim()
    if (!segmentId || compose.sending || body === '') return
    compose.sending = true
    compose.error = null
    try {
      const stored = await addSharedComment(storyId, { id: crypto.randomUUID(), segment_id: segmentId, body, quote: compose.quote }, token)
      if (loader.selectedSegmentId.value === segmentId) {
        comments.value = [...comments.value, stored]
        activeCommentId.value = stored.id
      }
      compose.open = false
    } catch (error) {
      console.warn('shared story: comment not sent', error)
      compose.error = SEND_FAILED_TEXT
    } finally {
      compose.sending = false
    }
  }

  async function reply(commentId: string, text: string): Promise<void> {
    const uid = user.uid
    if (!uid) return
    try {
      await replySharedComment(storyId, commentId, text, token)
      const comment = comments.value.find((entry) => entry.id === commentId)
      comment?.replies.push({ author_uid: uid, body: text, created_at: Date.now() })
    } catch (error) {
      console.warn('shared story: reply not sent', error)
    }
  }

  return {
    story, loading, failed, comments, activeCommentId, compose, names,
    selectedSegmentId: loader.selectedSegmentId,
    currentContent: loader.currentContent,
    loadingChapter: loader.loadingChapter,
    chapterError: loader.chapterError,
    selectChapter: loader.selectChapter,
    load, openCompose, sendFeedback, reply,
  }
}
