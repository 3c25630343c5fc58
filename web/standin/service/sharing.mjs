// Sharing: the owner shares with users or through a link; readers reach a story by direct share or by the
// link's current token, see its chapters without the author's notes, and see only their own comment threads.
import { randomBytes } from 'node:crypto'
import { badRequest, conflict, notFound, objectBody, requireId } from '../http.mjs'
import { displayName, notificationsOf, notify, ownedStory } from '../state.mjs'
import { addReply, commentOf, storeComment } from './stories.mjs'

const LINK_CHANGES = ['enable', 'rotate', 'disable']

function newShareToken() {
  return randomBytes(24).toString('base64url')
}

/** The story if the caller may read it: its owner, a user it is shared with, or the holder of the current token. */
function readableStory(state, storyId, caller, token) {
  const story = state.stories.get(storyId)
  const allowed = story && (
    story.owner_uid === caller.uid
    || story.shared_uids.includes(caller.uid)
    || (story.share_token !== null && token === story.share_token)
  )
  if (!allowed) throw notFound('Story not shared with you')
  return story
}

function liveChapter(story, segmentId) {
  const chapter = story.chapters.get(segmentId)
  if (!chapter || chapter.deleted_at !== null) throw notFound('Chapter not found')
  return chapter
}

/** A reader's comment or reply tells the owner, gathering the comments of one author per story. */
function tellOwner(state, story, authorUid, now) {
  if (authorUid === story.owner_uid) return
  const waiting = notificationsOf(state, story.owner_uid)
    .find((record) => record.type === 'new-comment' && record.story_id === story.id && record.author_uid === authorUid)
  if (waiting) {
    waiting.count += 1
    waiting.created_at = now
  } else {
    notify(state, story.owner_uid, 'new-comment', { author_uid: authorUid, count: 1, story_id: story.id }, now)
  }
}

export const sharingRoutes = [
  {
    name: 'shareStory', method: 'POST', path: '/api/:uid/stories/:sid/share', auth: 'self',
    handle({ state, params, body, now }) {
      // Only the owner reaches a story through its own uid.
      const story = ownedStory(state, params.uid, params.sid)
      const change = objectBody(body)
      const keys = Object.keys(change)
      if (keys.length !== 1) throw badRequest('A share change holds exactly one of add_uid, remove_uid, link')
      if (story.encryption) throw conflict('A protected story cannot be shared')
      if ('add_uid' in change) {
        const uid = requireId(change.add_uid, 'add_uid')
        if (uid === story.owner_uid) throw badRequest('The owner already reads this story')
        if (!story.shared_uids.includes(uid)) {
          story.shared_uids.push(uid)
          notify(state, uid, 'request-feedback', { owner_id: story.owner_uid, title: story.title, story_id: story.id }, now)
        }
      } else if ('remove_uid' in change) {
        story.shared_uids = story.shared_uids.filter((uid) => uid !== change.remove_uid)
      } else if ('link' in change && LINK_CHANGES.includes(change.link)) {
        // A new token on enable and rotate: every earlier link stops working at once.
        story.share_token = change.link === 'disable' ? null : newShareToken()
      } else {
        throw badRequest('Unknown share change')
      }
      return { shared_uids: [...story.shared_uids], share_token: story.share_token }
    },
  },
  {
    name: 'listSharedStories', method: 'GET', path: '/api/shared/stories', auth: 'token',
    handle: ({ state, caller }) => [...state.stories.values()]
      .filter((story) => story.shared_uids.includes(caller.uid))
      .map((story) => ({ id: story.id, title: story.title, owner_name: displayName(state, story.owner_uid) })),
  },
  {
    name: 'fetchSharedStory', method: 'GET', path: '/api/shared/stories/:sid', auth: 'token',
    handle({ state, params, query, caller }) {
      const story = readableStory(state, params.sid, caller, query.get('t'))
      return {
        id: story.id,
        owner_uid: story.owner_uid,
        owner_name: displayName(state, story.owner_uid),
        title: story.title,
        status: story.status,
        page_size: story.page_size,
        paragraph_style: story.paragraph_style,
        segments: story.order.map((id) => {
          const { record } = story.chapters.get(id)
          return { id: record.id, kind: record.kind, title: record.title, word_count: record.word_count }
        }),
      }
    },
  },
  {
    name: 'fetchSharedSegment', method: 'GET', path: '/api/shared/stories/:sid/segments/:seg', auth: 'token',
    handle({ state, params, query, caller }) {
      const story = readableStory(state, params.sid, caller, query.get('t'))
      // The chapter's plan holds the author's synopsis and notes, which readers never see.
      const { plan: _plan, ...content } = liveChapter(story, params.seg).pack
      return { content }
    },
  },
  {
    name: 'listSharedComments', method: 'GET', path: '/api/shared/stories/:sid/comments', auth: 'token',
    handle({ state, params, query, caller }) {
      const story = readableStory(state, params.sid, caller, query.get('t'))
      return [...story.comments.values()]
        .filter((comment) => comment.segment_id === query.get('segment') && comment.author_uid === caller.uid)
    },
  },
  {
    name: 'addSharedComment', method: 'POST', path: '/api/shared/stories/:sid/comments', auth: 'token',
    handle({ state, params, query, body, caller, now }) {
      const story = readableStory(state, params.sid, caller, query.get('t'))
      liveChapter(story, objectBody(body).segment_id)
      const comment = storeComment(story, caller.uid, body, now)
      tellOwner(state, story, caller.uid, now)
      return comment
    },
  },
  {
    name: 'replySharedComment', method: 'POST', path: '/api/shared/stories/:sid/comments/:cid/reply', auth: 'token',
    handle({ state, params, query, body, caller, now }) {
      const story = readableStory(state, params.sid, caller, query.get('t'))
      const comment = commentOf(story, params.cid)
      if (comment.author_uid !== caller.uid && story.owner_uid !== caller.uid) throw notFound('Comment not found')
      addReply(comment, caller.uid, body, now)
      tellOwner(state, story, caller.uid, now)
    },
  },
]
