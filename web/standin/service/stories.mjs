// The owner's side of stories: records, chapters, chapter packs and the story pack with their counters,
// export and import, protection and comments.
import { randomUUID } from 'node:crypto'
import { badRequest, conflict, isCount, isObject, notFound, objectBody, requireId } from '../http.mjs'
import { ownedStory } from '../state.mjs'
import { chapterHead, emptyChapterPack, isStoryPack, proofCounts } from './packs.mjs'

const STORY_FIELDS = ['title', 'status', 'target_wordcount', 'page_size', 'chapter_numbering', 'book_meta', 'paragraph_style']
const SEGMENT_FIELDS = ['title', 'synopsis', 'notes', 'meta', 'color']
const PLAN_FIELDS = ['synopsis', 'notes', 'meta', 'color']
const SEGMENT_KINDS = ['chapter', 'scene', 'front-matter', 'story-pack']

export function newStory(ownerUid, fields, now) {
  return {
    id: randomUUID(),
    owner_uid: ownerUid,
    title: '',
    status: 'drafting',
    target_wordcount: 0,
    chapter_numbering: null,
    book_meta: null,
    created_at: now,
    updated_at: now,
    encryption: null,
    shared_uids: [],
    share_token: null,
    dictionary_ids: [],
    ...fields,
    order: [],
    chapters: new Map(),
    storyPack: { pack: null, counter: 0 },
    comments: new Map(),
  }
}

function addChapter(story, { kind = 'chapter', title = 'New Chapter', pack, plan = {} }, now) {
  const id = randomUUID()
  const record = { id, kind, title, word_count: 0, created_at: now, updated_at: now, ...plan }
  story.chapters.set(id, { record, pack: pack ?? emptyChapterPack(randomUUID(), now), deleted_at: null })
  story.order.push(id)
  return story.chapters.get(id)
}

export function segmentRecord(chapter) {
  const record = { ...chapter.record, ...proofCounts(chapter.pack) }
  if (chapter.deleted_at !== null) record.deleted_at = chapter.deleted_at
  return record
}

export function storyRecord(story) {
  const { order, chapters: _chapters, storyPack: _storyPack, comments: _comments, ...fields } = story
  return { ...fields, segment_order: [...order] }
}

function fullStoryRecord(story) {
  const binned = [...story.chapters.values()].filter((chapter) => chapter.deleted_at !== null)
  binned.sort((a, b) => b.deleted_at - a.deleted_at)
  return {
    ...storyRecord(story),
    segments: story.order.map((id) => segmentRecord(story.chapters.get(id))),
    deleted: binned.map(segmentRecord),
  }
}

function chapterOf(story, segmentId) {
  const chapter = story.chapters.get(segmentId)
  if (!chapter) throw notFound('Chapter not found')
  return chapter
}

function touch(story, now) {
  story.updated_at = now
}

function pick(source, fields) {
  return Object.fromEntries(fields.filter((field) => field in source).map((field) => [field, source[field]]))
}

function checkStoryFields(fields) {
  if ('title' in fields && typeof fields.title !== 'string') throw badRequest('title must be a text')
  if ('status' in fields && typeof fields.status !== 'string') throw badRequest('status must be a text')
  if ('target_wordcount' in fields && !isCount(fields.target_wordcount)) throw badRequest('target_wordcount must be a count')
  return fields
}

function exportBundle(story, now) {
  const storyFields = { title: story.title, status: story.status }
  for (const field of ['book_meta', 'page_size', 'chapter_numbering', 'paragraph_style', 'target_wordcount']) {
    if (story[field] !== undefined) storyFields[field] = story[field]
  }
  const bundle = {
    format: 'inkwold-story',
    version: 3,
    exported_at: now,
    story: storyFields,
    chapters: story.order.map((id) => {
      const { record, pack } = story.chapters.get(id)
      return { kind: record.kind, title: record.title, pack, ...pick(record, PLAN_FIELDS) }
    }),
  }
  if (story.storyPack.pack?.cuts.length) bundle.story_pack = story.storyPack.pack
  if (story.encryption) bundle.encryption = story.encryption
  return bundle
}

function importBundle(ownerUid, bundle, now) {
  if (!isObject(bundle) || bundle.format !== 'inkwold-story' || bundle.version !== 3 || !Array.isArray(bundle.chapters)) {
    throw badRequest('Not a story bundle of version 3')
  }
  if (!bundle.chapters.every((chapter) => isObject(chapter) && chapterHead(chapter.pack))) {
    throw badRequest('A chapter has a malformed pack')
  }
  if (bundle.story_pack !== undefined && !isStoryPack(bundle.story_pack)) throw badRequest('Malformed story_pack')
  const fields = checkStoryFields(pick(isObject(bundle.story) ? bundle.story : {}, STORY_FIELDS))
  const story = newStory(ownerUid, { ...fields, encryption: isObject(bundle.encryption) ? bundle.encryption : null }, now)
  for (const chapter of bundle.chapters) {
    const kind = SEGMENT_KINDS.includes(chapter.kind) ? chapter.kind : 'chapter'
    const title = typeof chapter.title === 'string' ? chapter.title : ''
    addChapter(story, { kind, title, pack: chapter.pack, plan: pick(chapter, PLAN_FIELDS) }, now)
  }
  if (bundle.story_pack) story.storyPack = { pack: bundle.story_pack, counter: bundle.story_pack.counter }
  return story
}

export const storyRoutes = [
  {
    name: 'listStories', method: 'GET', path: '/api/:uid/stories', auth: 'self',
    handle: ({ state, params }) => [...state.stories.values()].filter((story) => story.owner_uid === params.uid).map(storyRecord),
  },
  {
    name: 'createStory', method: 'POST', path: '/api/:uid/stories', auth: 'self',
    handle({ state, params, body, now }) {
      const { title = '' } = objectBody(body)
      if (typeof title !== 'string') throw badRequest('title must be a text')
      const story = newStory(params.uid, { title }, now)
      // As in the guest workspace, a new story opens at its first chapter.
      addChapter(story, { title: 'Chapter 1' }, now)
      state.stories.set(story.id, story)
      return fullStoryRecord(story)
    },
  },
  {
    name: 'importStory', method: 'POST', path: '/api/:uid/stories/import', auth: 'self',
    handle({ state, params, body, now }) {
      const story = importBundle(params.uid, objectBody(body).bundle, now)
      state.stories.set(story.id, story)
      return fullStoryRecord(story)
    },
  },
  {
    name: 'fetchStory', method: 'GET', path: '/api/:uid/stories/:sid', auth: 'self',
    handle: ({ state, params }) => fullStoryRecord(ownedStory(state, params.uid, params.sid)),
  },
  {
    name: 'saveStoryMeta', method: 'POST', path: '/api/:uid/stories/:sid', auth: 'self',
    handle({ state, params, body, now }) {
      const story = ownedStory(state, params.uid, params.sid)
      Object.assign(story, checkStoryFields(pick(objectBody(body), STORY_FIELDS)))
      touch(story, now)
    },
  },
  {
    name: 'deleteStory', method: 'POST', path: '/api/:uid/stories/:sid/delete', auth: 'self',
    handle({ state, params }) {
      ownedStory(state, params.uid, params.sid)
      state.stories.delete(params.sid)
    },
  },
  {
    name: 'addSegment', method: 'POST', path: '/api/:uid/stories/:sid/segments', auth: 'self',
    handle({ state, params, body, now }) {
      const story = ownedStory(state, params.uid, params.sid)
      const { kind = 'chapter', title = 'New Chapter' } = objectBody(body)
      if (!SEGMENT_KINDS.includes(kind)) throw badRequest('Unknown chapter kind')
      if (typeof title !== 'string') throw badRequest('title must be a text')
      touch(story, now)
      return segmentRecord(addChapter(story, { kind, title }, now))
    },
  },
  {
    name: 'reorderSegments', method: 'POST', path: '/api/:uid/stories/:sid/segments/reorder', auth: 'self',
    handle({ state, params, body, now }) {
      const story = ownedStory(state, params.uid, params.sid)
      const { order } = objectBody(body)
      const same = Array.isArray(order) && order.length === story.order.length && new Set(order).size === order.length
        && order.every((id) => story.order.includes(id))
      if (!same) throw badRequest('order must hold every chapter exactly once')
      story.order = [...order]
      touch(story, now)
    },
  },
  {
    name: 'fetchChapterPack', method: 'GET', path: '/api/:uid/stories/:sid/segments/:seg', auth: 'self',
    handle({ state, params }) {
      const { pack } = chapterOf(ownedStory(state, params.uid, params.sid), params.seg)
      const { manifestId, counter } = chapterHead(pack)
      return { content: pack, manifest_id: manifestId, save_counter: counter }
    },
  },
  {
    name: 'saveSegmentMeta', method: 'POST', path: '/api/:uid/stories/:sid/segments/:seg', auth: 'self',
    handle({ state, params, body, now }) {
      const story = ownedStory(state, params.uid, params.sid)
      const chapter = chapterOf(story, params.seg)
      const patch = pick(objectBody(body), SEGMENT_FIELDS)
      if ('title' in patch && typeof patch.title !== 'string') throw badRequest('title must be a text')
      Object.assign(chapter.record, patch, { updated_at: now })
      touch(story, now)
    },
  },
  {
    name: 'saveChapterPack', method: 'POST', path: '/api/:uid/stories/:sid/segments/:seg/pack', auth: 'self',
    handle({ state, params, body, now }) {
      const story = ownedStory(state, params.uid, params.sid)
      const chapter = chapterOf(story, params.seg)
      const { pack, base, word_count: wordCount } = objectBody(body)
      const head = chapterHead(pack)
      if (!head) throw badRequest('pack must have exactly one active manifest')
      if (!isObject(base)) throw badRequest('base is missing')
      if (wordCount !== undefined && !isCount(wordCount)) throw badRequest('word_count must be a count')
      const current = chapterHead(chapter.pack)
      if (base.manifestId !== current.manifestId || base.counter !== current.counter) {
        throw conflict('Chapter was saved elsewhere', current)
      }
      chapter.pack = pack
      if (wordCount !== undefined) chapter.record.word_count = wordCount
      chapter.record.updated_at = now
      touch(story, now)
      return head
    },
  },
  ...['delete', 'restore', 'purge'].map((action) => ({
    name: `${action}Segment`, method: 'POST', path: `/api/:uid/stories/:sid/segments/:seg/${action}`, auth: 'self',
    handle({ state, params, now }) {
      const story = ownedStory(state, params.uid, params.sid)
      const chapter = chapterOf(story, params.seg)
      story.order = story.order.filter((id) => id !== params.seg)
      if (action === 'delete') chapter.deleted_at = chapter.deleted_at ?? now
      if (action === 'restore') {
        chapter.deleted_at = null
        story.order.push(params.seg)
      }
      if (action === 'purge') story.chapters.delete(params.seg)
      touch(story, now)
    },
  })),
  {
    name: 'fetchStoryPack', method: 'GET', path: '/api/:uid/stories/:sid/story-pack', auth: 'self',
    handle: ({ state, params }) => ({ ...ownedStory(state, params.uid, params.sid).storyPack }),
  },
  {
    name: 'saveStoryPack', method: 'POST', path: '/api/:uid/stories/:sid/story-pack', auth: 'self',
    handle({ state, params, body, now }) {
      const story = ownedStory(state, params.uid, params.sid)
      const { pack, base } = objectBody(body)
      if (!isStoryPack(pack)) throw badRequest('pack is not a story pack')
      if (!isObject(base)) throw badRequest('base is missing')
      if (base.counter !== story.storyPack.counter) throw conflict('Story pack was saved elsewhere', { counter: story.storyPack.counter })
      story.storyPack = { pack, counter: pack.counter }
      touch(story, now)
      return { counter: pack.counter }
    },
  },
  {
    name: 'exportStory', method: 'GET', path: '/api/:uid/stories/:sid/export', auth: 'self',
    handle: ({ state, params, now }) => exportBundle(ownedStory(state, params.uid, params.sid), now),
  },
  {
    name: 'saveEncryption', method: 'POST', path: '/api/:uid/stories/:sid/encryption', auth: 'self',
    handle({ state, params, body, now }) {
      const story = ownedStory(state, params.uid, params.sid)
      const { encryption = null } = objectBody(body)
      if (encryption !== null && !isObject(encryption)) throw badRequest('encryption must be an object or null')
      story.encryption = encryption
      touch(story, now)
    },
  },
  {
    name: 'listComments', method: 'GET', path: '/api/:uid/stories/:sid/comments', auth: 'self',
    handle({ state, params, query }) {
      const story = ownedStory(state, params.uid, params.sid)
      return [...story.comments.values()].filter((comment) => comment.segment_id === query.get('segment'))
    },
  },
  {
    name: 'addComment', method: 'POST', path: '/api/:uid/stories/:sid/comments', auth: 'self',
    handle: ({ state, params, body, now }) => storeComment(ownedStory(state, params.uid, params.sid), params.uid, body, now),
  },
  {
    name: 'resolveComment', method: 'POST', path: '/api/:uid/stories/:sid/comments/:cid', auth: 'self',
    handle({ state, params, body }) {
      const comment = commentOf(ownedStory(state, params.uid, params.sid), params.cid)
      const change = objectBody(body)
      if ('resolved' in change && typeof change.resolved !== 'boolean') throw badRequest('resolved must be a boolean')
      if ('replies' in change && !Array.isArray(change.replies)) throw badRequest('replies must be a list')
      Object.assign(comment, pick(change, ['resolved', 'body', 'quote', 'replies']))
    },
  },
  {
    name: 'replyComment', method: 'POST', path: '/api/:uid/stories/:sid/comments/:cid/reply', auth: 'self',
    handle: ({ state, params, body, now }) => {
      addReply(commentOf(ownedStory(state, params.uid, params.sid), params.cid), params.uid, body, now)
    },
  },
  {
    name: 'deleteComment', method: 'POST', path: '/api/:uid/stories/:sid/comments/:cid/delete', auth: 'self',
    handle({ state, params }) {
      const story = ownedStory(state, params.uid, params.sid)
      commentOf(story, params.cid)
      story.comments.delete(params.cid)
    },
  },
]

export function commentOf(story, commentId) {
  const comment = story.comments.get(commentId)
  if (!comment) throw notFound('Comment not found')
  return comment
}

function isCommentText(value) {
  return typeof value === 'string' || isObject(value)
}

/** Stores a new comment under the client's id; a second comment with the same id is refused. */
export function storeComment(story, authorUid, body, now) {
  const { id, segment_id: segmentId, body: text, quote } = objectBody(body)
  requireId(id, 'id')
  if (story.comments.has(id)) throw conflict('Comment already exists')
  if (!story.chapters.has(segmentId)) throw badRequest('segment_id names no chapter of this story')
  if (!isCommentText(text) || !isCommentText(quote ?? '')) throw badRequest('body and quote must be texts or sealed texts')
  const comment = { id, segment_id: segmentId, body: text, quote: quote ?? '', author_uid: authorUid, created_at: now, resolved: false, replies: [] }
  story.comments.set(id, comment)
  return comment
}

export function addReply(comment, authorUid, body, now) {
  const { body: text } = objectBody(body)
  if (!isCommentText(text)) throw badRequest('body must be a text or sealed text')
  comment.replies.push({ author_uid: authorUid, body: text, created_at: now })
}
