// How the comments panel orders its cards and names their writers.

import type { CommentRecord, CommentReply } from '@shell/api'

/** A comment with every text opened: what the panel shows. */
export type OpenedComment = Omit<CommentRecord, 'body' | 'quote' | 'replies'> & {
  body: string
  quote: string
  replies: (Omit<CommentReply, 'body'> & { body: string })[]
}

export type WriterNames = Readonly<Record<string, string>>

/** Unresolved before resolved; newest first within each. */
export function orderComments<T extends Pick<CommentRecord, 'resolved' | 'created_at'>>(comments: readonly T[]): T[] {
  return [...comments].sort((a, b) => Number(a.resolved) - Number(b.resolved) || b.created_at - a.created_at)
}

/** "You" for the signed-in writer, else the known name, else the uid itself. */
export function writerName(uid: string, selfUid: string | null | undefined, names: WriterNames | undefined): string {
  if (selfUid && uid === selfUid) return 'You'
  return names?.[uid] ?? uid
}

/** The writers of a list of comments and their replies that still need a name: no empty ones, not the signed-in one. */
export function writersToName(comments: readonly Pick<CommentRecord, 'author_uid' | 'replies'>[], selfUid: string | null): string[] {
  const uids = new Set<string>()
  for (const comment of comments) {
    for (const uid of [comment.author_uid, ...(comment.replies ?? []).map((reply) => reply.author_uid)]) {
      if (uid && uid !== selfUid) uids.add(uid)
    }
  }
  return [...uids]
}
