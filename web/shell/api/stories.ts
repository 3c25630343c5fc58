// The signed-in user's stories: records, chapters, chapter and story packs, comments and protection.
import { chapterPackBody } from './pack-body'
import { apiPath, userRequest, userRequestWithStatus } from './request'
import type {
  ChapterPack,
  ChapterPackHead,
  ChapterPackSave,
  CommentRecord,
  FullStoryRecord,
  NewComment,
  SaveResult,
  SegmentMetaPatch,
  SegmentRecord,
  StoryBundle,
  StoryMetaPatch,
  StoryPackSave,
  StoryPackState,
  StoryRecord,
} from './records'
import type { StoryEncryption } from '@library/model'

export async function listStories(uid: string): Promise<StoryRecord[]> {
  return await userRequest(uid, 'stories', { method: 'GET' })
}

export async function createStory(uid: string, title: string): Promise<StoryRecord> {
  return await userRequest(uid, 'stories', { body: { title } })
}

export async function fetchStory(uid: string, storyId: string): Promise<FullStoryRecord> {
  return await userRequest(uid, apiPath`stories/${storyId}`, { method: 'GET' })
}

export async function saveStoryMeta(uid: string, storyId: string, patch: StoryMetaPatch): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}`, { body: patch })
}

export async function deleteStory(uid: string, storyId: string): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}/delete`)
}

/** Adds a chapter; `kind` and `title` are sent only when given, so the service chooses the rest. */
export async function addSegment(uid: string, storyId: string, { kind, title }: { kind?: string, title?: string } = {}): Promise<SegmentRecord> {
  const body: Record<string, string> = {}
  if (kind !== undefined) body.kind = kind
  if (title !== undefined) body.title = title
  return await userRequest(uid, apiPath`stories/${storyId}/segments`, { body })
}

export async function saveSegmentMeta(uid: string, storyId: string, segmentId: string, patch: SegmentMetaPatch): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}/segments/${segmentId}`, { body: patch })
}

/** Moves the chapter to the bin. */
export async function deleteSegment(uid: string, storyId: string, segmentId: string): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}/segments/${segmentId}/delete`)
}

export async function restoreSegment(uid: string, storyId: string, segmentId: string): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}/segments/${segmentId}/restore`)
}

export async function purgeSegment(uid: string, storyId: string, segmentId: string): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}/segments/${segmentId}/purge`)
}

export async function reorderSegments(uid: string, storyId: string, order: string[]): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}/segments/reorder`, { body: { order } })
}

/** The chapter's pack and its head, renamed from the wire's `content`, `manifest_id` and `save_counter`. */
export async function fetchChapterPack(uid: string, storyId: string, segmentId: string): Promise<ChapterPackHead> {
  const answer = await userRequest<{ content: ChapterPack, manifest_id: string, save_counter: number }>(
    uid,
    apiPath`stories/${storyId}/segments/${segmentId}`,
    { method: 'GET' },
  )
  return { pack: answer.content, manifestId: answer.manifest_id, counter: answer.save_counter }
}

/**
 * Saves the chapter's whole pack against its base. A conflict answered without details is reported with the
 * head of the pack that was sent; so is a success answered without the new head.
 */
export async function saveChapterPack(
  uid: string,
  storyId: string,
  segmentId: string,
  save: ChapterPackSave,
): Promise<SaveResult<{ manifestId: string, counter: number }>> {
  const answer = await userRequestWithStatus<{ manifestId?: unknown, counter?: unknown } | null>(
    uid,
    apiPath`stories/${storyId}/segments/${segmentId}/pack`,
    [409],
    { body: chapterPackBody(save) },
  )
  if (!answer.ok) {
    const conflict = (answer.body as { conflict?: unknown } | undefined)?.conflict
    return { ok: false, conflict: conflict ?? sentHead(save.pack) }
  }
  const { manifestId, counter } = answer.body ?? {}
  if (typeof manifestId === 'string' && manifestId !== '' && Number.isInteger(counter)) {
    return { ok: true, manifestId, counter: counter as number }
  }
  return { ok: true, ...sentHead(save.pack) }
}

/** The head of the pack as sent: its active manifest and save counter. */
function sentHead(pack: ChapterPack): { manifestId: string, counter: number } {
  const active = pack.manifests.find((manifest) => manifest.is_active)
  if (!active) throw new Error('ChapterPack has no active manifest')
  return { manifestId: active.id, counter: active.save_counter }
}

export async function fetchStoryPack(uid: string, storyId: string): Promise<StoryPackState> {
  return await userRequest(uid, apiPath`stories/${storyId}/story-pack`, { method: 'GET' })
}

/** Saves the story's cut bin against its counter; without a counter in the answer the sent pack's counts. */
export async function saveStoryPack(uid: string, storyId: string, save: StoryPackSave): Promise<SaveResult<{ counter: number }>> {
  const answer = await userRequestWithStatus<{ counter?: unknown } | null>(uid, apiPath`stories/${storyId}/story-pack`, [409], { body: save })
  if (!answer.ok) {
    const conflict = (answer.body as { conflict?: unknown } | undefined)?.conflict
    return { ok: false, conflict: conflict ?? { counter: save.pack.counter } }
  }
  const counter = answer.body?.counter
  return { ok: true, counter: Number.isInteger(counter) ? (counter as number) : save.pack.counter }
}

export async function exportStory(uid: string, storyId: string): Promise<StoryBundle> {
  return await userRequest(uid, apiPath`stories/${storyId}/export`, { method: 'GET' })
}

export async function importStory(uid: string, bundle: StoryBundle): Promise<StoryRecord> {
  return await userRequest(uid, 'stories/import', { body: { bundle } })
}

export async function saveEncryption(uid: string, storyId: string, encryption: StoryEncryption | null): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}/encryption`, { body: { encryption } })
}

export async function listComments(uid: string, storyId: string, segmentId: string): Promise<CommentRecord[]> {
  return await userRequest(uid, `${apiPath`stories/${storyId}/comments`}?segment=${encodeURIComponent(segmentId)}`, { method: 'GET' })
}

export async function addComment(uid: string, storyId: string, comment: NewComment): Promise<CommentRecord> {
  return await userRequest(uid, apiPath`stories/${storyId}/comments`, { body: comment })
}

export async function resolveComment(uid: string, storyId: string, commentId: string, resolved: boolean): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}/comments/${commentId}`, { body: { resolved } })
}

export async function editComment(
  uid: string,
  storyId: string,
  commentId: string,
  edit: Pick<CommentRecord, 'body' | 'quote' | 'replies'>,
): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}/comments/${commentId}`, { body: edit })
}

export async function replyComment(uid: string, storyId: string, commentId: string, body: CommentRecord['body']): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}/comments/${commentId}/reply`, { body: { body } })
}

export async function deleteComment(uid: string, storyId: string, commentId: string): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}/comments/${commentId}/delete`)
}
