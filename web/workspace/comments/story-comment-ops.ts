// The writing page's comment calls for one account story. Comment texts leave the page sealed with the story key
// when the story is protected, and plain otherwise.

import type { SealedEnvelope } from '@library/model'
import type { storyApi as StoryApi, WorkspaceUid } from '@library/services/story-api'
import type { CommentOps } from './use-story-comments'

export interface StoryCommentDeps {
  uid(): WorkspaceUid
  storyId: string
  api: Pick<typeof StoryApi, 'addComment' | 'replyComment' | 'resolveComment' | 'deleteComment'>
  /** Sealed with the unlocked story key, or the text itself when the story has none. */
  sealText(text: string): Promise<string | SealedEnvelope>
  resolveNames: CommentOps['resolveNames']
}

export function storyCommentOps({ uid, storyId, api, sealText, resolveNames }: StoryCommentDeps): CommentOps {
  return {
    create: async (id, segmentId, body, quote) => api.addComment(uid(), storyId, {
      id, segment_id: segmentId, body: await sealText(body), quote: await sealText(quote),
    }),
    reply: async (id, text) => api.replyComment(uid(), storyId, id, await sealText(text)),
    setResolved: (id, value) => api.resolveComment(uid(), storyId, id, value),
    remove: (id) => api.deleteComment(uid(), storyId, id),
    resolveNames,
  }
}
