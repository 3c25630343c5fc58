import { afterEach, describe, expect, it, vi } from 'vitest'
import { generateStoryKey, storyKeyRing } from '@library/model'
import type { CommentRecord, NewComment } from '@shell/api'
import { useStoryLock } from '@workspace/story/use-story-lock'
import { storyCommentOps } from './story-comment-ops'

afterEach(() => {
  storyKeyRing.clear()
})

/** The comment calls over a service that keeps what it receives, with the page's own lock for sealing. */
function opsFor(storyId: string) {
  const lock = useStoryLock(storyId)
  const stored = new Map<string, CommentRecord>()
  const api = {
    addComment: vi.fn(async (_uid: string | null, _story: string, comment: NewComment) => {
      const record = { ...comment, author_uid: 'me', created_at: 1, resolved: false, replies: [] }
      stored.set(comment.id, record)
      return record
    }),
    replyComment: vi.fn(async (_uid: string | null, _story: string, id: string, body: CommentRecord['body']) => {
      stored.get(id)!.replies.push({ author_uid: 'me', body, created_at: 2 })
    }),
    resolveComment: vi.fn(async () => undefined),
    deleteComment: vi.fn(async () => undefined),
  }
  const ops = storyCommentOps({
    uid: () => 'me', storyId, api: api as never, sealText: lock.sealCommentText, resolveNames: async () => ({}),
  })
  return { ops, api, stored, lock }
}

describe('story comment calls', () => {
  it.each([
    ['a protected story sends sealed texts', true],
    ['an unprotected story sends plain texts', false],
  ])('%s, which the page opens again', async (_name, protectedStory) => {
    if (protectedStory) storyKeyRing.set('story', await generateStoryKey())
    const { ops, api, stored, lock } = opsFor('story')
    await ops.create('c1', 'ch', 'New comment', 'the harbour')
    await ops.reply('c1', 'Agreed')
    const sent = stored.get('c1')!
    const texts = [sent.body, sent.quote, sent.replies[0]!.body]
    if (protectedStory) {
      expect(texts.map((text) => (text as { cipher?: string }).cipher)).toEqual(['aes-256-gcm', 'aes-256-gcm', 'aes-256-gcm'])
      expect(JSON.stringify(api.addComment.mock.calls)).not.toContain('harbour')
    } else {
      expect(texts).toEqual(['New comment', 'the harbour', 'Agreed'])
    }
    expect(await lock.openComment(sent)).toMatchObject({ body: 'New comment', quote: 'the harbour', replies: [{ body: 'Agreed' }] })
  })

  it('resolves and deletes for the signed-in writer and story', async () => {
    const { ops, api } = opsFor('story')
    await ops.setResolved('c1', true)
    await ops.remove('c1')
    expect(api.resolveComment).toHaveBeenCalledWith('me', 'story', 'c1', true)
    expect(api.deleteComment).toHaveBeenCalledWith('me', 'story', 'c1')
  })
})
