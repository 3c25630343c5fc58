// The open chapter's comments on the writing page. A comment lives on the web service; in the chapter it is only
// its anchor, a `comment` mark over the commented text, so creating and deleting one also change the chapter and
// wait for its save before the list changes.

import { ref, type Ref } from 'vue'
import type { CommentRecord } from '@shell/api'
import type { SaveState } from '@workspace/story/save-state'
import { writersToName, type OpenedComment, type WriterNames } from './comment-display'

/** What the comments need of the open editor. */
export interface CommentEditor {
  getSelectionText(): string
  applyComment(id: string): void
  removeComment(id: string): void
  focusComment(id: string): void
  flush(): void
}

export interface CommentOps {
  /** Stores a new comment; answers the stored record. */
  create(id: string, segmentId: string, body: string, quote: string): Promise<CommentRecord>
  reply(id: string, text: string): Promise<unknown>
  setResolved(id: string, value: boolean): Promise<unknown>
  remove(id: string): Promise<unknown>
  resolveNames(uids: string[]): Promise<ReadonlyMap<string, string> | WriterNames>
}

export interface StoryCommentsOptions {
  selfUid(): string | null
  editor(): CommentEditor | null
  /** Waits for the page's chapter save in flight; rejects when that save failed. */
  settleContentSave(): Promise<void>
  onSaveState(state: SaveState): void
  ops: CommentOps
  newId?: () => string
  /** Whether the comments drawer is open; the page's own flag when it has one. */
  showComments?: Ref<boolean>
}

export function useStoryComments(options: StoryCommentsOptions) {
  const comments = ref<OpenedComment[]>([])
  const showComments = options.showComments ?? ref(false)
  const activeCommentId = ref<string | null>(null)
  const commentNames = ref<WriterNames>({})
  const newId = options.newId ?? (() => crypto.randomUUID())
  /** Names answered for an older list must not replace those of a newer one. */
  let namesRequest = 0

  const find = (id: string) => comments.value.find((comment) => comment.id === id)

  function reset(): void {
    comments.value = []
    activeCommentId.value = null
  }

  async function setComments(list: OpenedComment[]): Promise<void> {
    comments.value = list
    const uids = writersToName(list, options.selfUid())
    if (uids.length === 0) return
    const mine = ++namesRequest
    try {
      const names = await options.ops.resolveNames(uids)
      if (mine === namesRequest) commentNames.value = names instanceof Map ? Object.fromEntries(names) : { ...names }
    } catch (error) {
      console.warn('comment writers not named:', error)
    }
  }

  /** A comment on the editor's selected text; nothing for an empty selection. */
  async function add(segmentId: string, { body }: { body: string }): Promise<void> {
    const editor = options.editor()
    if (!options.selfUid() || !editor) return
    const quote = editor.getSelectionText()
    if (!quote) return
    const id = newId()
    options.onSaveState('saving')
    try {
      const record = await options.ops.create(id, segmentId, body, quote)
      editor.applyComment(id)
      editor.flush()
      await options.settleContentSave()
      comments.value = [...comments.value, { ...record, body, quote, replies: [] }]
      showComments.value = true
      activeCommentId.value = id
      options.onSaveState('saved')
    } catch (error) {
      console.warn('comment not added:', error)
      options.onSaveState('error')
    }
  }

  async function reply(commentId: string, text: string): Promise<void> {
    const self = options.selfUid()
    if (!self) return
    try {
      await options.ops.reply(commentId, text)
    } catch (error) {
      console.warn('reply not sent:', error)
      return
    }
    find(commentId)?.replies.push({ author_uid: self, body: text, created_at: Date.now() })
  }

  /** Shown at once; put back when the service refuses. */
  async function setResolved(commentId: string, value: boolean): Promise<void> {
    const comment = find(commentId)
    if (!options.selfUid() || !comment) return
    const previous = comment.resolved
    comment.resolved = value
    try {
      await options.ops.setResolved(commentId, value)
    } catch (error) {
      console.warn('comment resolution not saved:', error)
      comment.resolved = previous
    }
  }

  async function remove(commentId: string): Promise<void> {
    const editor = options.editor()
    if (!options.selfUid() || !editor) return
    editor.removeComment(commentId)
    editor.flush()
    // A failed save keeps the edit for the next one, which carries the removed anchor.
    await options.settleContentSave().catch(() => undefined)
    comments.value = comments.value.filter((comment) => comment.id !== commentId)
    if (activeCommentId.value === commentId) activeCommentId.value = null
    // The comment is gone from the chapter already; one the service kept comes back, unanchored, on the next load.
    await options.ops.remove(commentId).catch((error) => console.warn('comment not deleted on the service:', error))
  }

  function focusFromEditor(commentId: string): void {
    showComments.value = true
    activeCommentId.value = commentId
  }

  function focusFromPanel(commentId: string): void {
    activeCommentId.value = commentId
    options.editor()?.focusComment(commentId)
  }

  return {
    comments, showComments, activeCommentId, commentNames, reset, setComments, add, reply, setResolved, remove,
    focusFromEditor, focusFromPanel,
  }
}

export type StoryComments = ReturnType<typeof useStoryComments>
