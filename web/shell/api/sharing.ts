// Sharing a story, and reading what others shared: by direct share, or with a share link's token.
import { apiPath, apiRequest, userRequest, withShareToken } from './request'
import type { ChapterPack, CommentRecord, NewComment, ShareChange, SharedStoryEntry, SharedStoryRecord, SharingState } from './records'

/** One change of the story's sharing; answers the new sharing state. Only the owner may share. */
export async function shareStory(uid: string, storyId: string, change: ShareChange): Promise<SharingState> {
  return await userRequest(uid, apiPath`stories/${storyId}/share`, { body: change })
}

export async function listSharedStories(): Promise<SharedStoryEntry[]> {
  return await apiRequest('/api/shared/stories', { method: 'GET' })
}

export async function fetchSharedStory(storyId: string, token?: string | null): Promise<SharedStoryRecord> {
  return await apiRequest(withShareToken(apiPath`/api/shared/stories/${storyId}`, token), { method: 'GET' })
}

/** The chapter's pack as shared; the reader validates it before showing it. */
export async function fetchSharedSegment(storyId: string, segmentId: string, token?: string | null): Promise<{ content: ChapterPack }> {
  return await apiRequest(withShareToken(apiPath`/api/shared/stories/${storyId}/segments/${segmentId}`, token), { method: 'GET' })
}

export async function listSharedComments(storyId: string, segmentId: string, token?: string | null): Promise<CommentRecord[]> {
  const path = `${apiPath`/api/shared/stories/${storyId}/comments`}?segment=${encodeURIComponent(segmentId)}`
  return await apiRequest(withShareToken(path, token), { method: 'GET' })
}

export async function addSharedComment(storyId: string, comment: NewComment, token?: string | null): Promise<CommentRecord> {
  return await apiRequest(withShareToken(apiPath`/api/shared/stories/${storyId}/comments`, token), { body: comment })
}

export async function replySharedComment(storyId: string, commentId: string, body: string, token?: string | null): Promise<void> {
  await apiRequest(withShareToken(apiPath`/api/shared/stories/${storyId}/comments/${commentId}/reply`, token), { body: { body } })
}
