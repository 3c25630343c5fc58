import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { CommentRecord } from '@shell/api'
import type { SaveState } from '@workspace/story/save-state'
import type { OpenedComment } from './comment-display'
import { useStoryComments, type CommentOps } from './use-story-comments'

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})

const comment = (id: string, fields: Partial<OpenedComment> = {}): OpenedComment => ({
  id, segment_id: 'ch', body: `Body ${id}`, quote: `Quote ${id}`, author_uid: 'me', created_at: 1, resolved: false, replies: [], ...fields,
})

/** The page around the comments, recording the order of everything that happens. */
function setup({ self = 'me' as string | null, selection = 'the harbour' } = {}) {
  const log: string[] = []
  const states: SaveState[] = []
  let settle: () => Promise<void> = async () => { log.push('settled') }
  const editor = {
    getSelectionText: () => selection,
    applyComment: vi.fn((id: string) => { log.push(`mark ${id}`) }),
    removeComment: vi.fn((id: string) => { log.push(`unmark ${id}`) }),
    focusComment: vi.fn(),
    flush: vi.fn(() => { log.push('flush') }),
  }
  const ops = {
    create: vi.fn<CommentOps['create']>(async (id, segmentId) => {
      log.push('create')
      return { ...comment(id, { segment_id: segmentId }), body: { sealed: true }, quote: { sealed: true } } as unknown as CommentRecord
    }),
    reply: vi.fn<CommentOps['reply']>(async () => undefined),
    setResolved: vi.fn<CommentOps['setResolved']>(async () => undefined),
    remove: vi.fn<CommentOps['remove']>(async () => { log.push('delete') }),
    resolveNames: vi.fn<CommentOps['resolveNames']>(async (uids) => new Map(uids.map((uid) => [uid, `Name of ${uid}`]))),
  }
  const comments = useStoryComments({
    selfUid: () => self,
    editor: () => editor,
    settleContentSave: () => settle(),
    onSaveState: (state) => { states.push(state) },
    ops,
    newId: () => 'new-id',
  })
  return { comments, editor, ops, log, states, failSave: () => { settle = async () => { throw new Error('Save failed') } } }
}

describe('adding a comment', () => {
  it('stores it, anchors it, waits for the chapter save, then shows it open and active with plain texts', async () => {
    const { comments, ops, log, states } = setup()
    await comments.add('ch', { body: 'New comment' })
    expect(ops.create).toHaveBeenCalledWith('new-id', 'ch', 'New comment', 'the harbour')
    expect(log).toEqual(['create', 'mark new-id', 'flush', 'settled'])
    expect(comments.comments.value).toMatchObject([{ id: 'new-id', body: 'New comment', quote: 'the harbour', replies: [] }])
    expect([comments.showComments.value, comments.activeCommentId.value]).toEqual([true, 'new-id'])
    expect(states).toEqual(['saving', 'saved'])
  })

  it.each([
    ['an empty selection', { selection: '' }],
    ['no signed-in writer', { self: null }],
  ])('does nothing with %s', async (_name, options) => {
    const { comments, ops, states } = setup(options)
    await comments.add('ch', { body: 'New comment' })
    expect(ops.create).not.toHaveBeenCalled()
    expect(states).toEqual([])
  })

  it('marks nothing when the service refuses the comment', async () => {
    const { comments, ops, editor, states } = setup()
    ops.create.mockRejectedValueOnce(new Error('offline'))
    await comments.add('ch', { body: 'New comment' })
    expect(editor.applyComment).not.toHaveBeenCalled()
    expect(comments.comments.value).toEqual([])
    expect(states).toEqual(['saving', 'error'])
  })

  it('shows no card when the chapter with the new anchor was not saved', async () => {
    const { comments, editor, states, failSave } = setup()
    failSave()
    await comments.add('ch', { body: 'New comment' })
    expect(editor.applyComment).toHaveBeenCalledWith('new-id')
    expect(comments.comments.value).toEqual([])
    expect(states).toEqual(['saving', 'error'])
  })
})

describe('replies, resolution and deletion', () => {
  it('appends a reply only after the service took it', async () => {
    const { comments, ops } = setup()
    await comments.setComments([comment('a')])
    ops.reply.mockRejectedValueOnce(new Error('500'))
    await comments.reply('a', 'Lost')
    await comments.reply('a', 'Kept')
    expect(comments.comments.value[0]!.replies).toEqual([{ author_uid: 'me', body: 'Kept', created_at: expect.any(Number) }])
  })

  it('resolves at once and puts the state back when the service refuses', async () => {
    const { comments, ops } = setup()
    await comments.setComments([comment('a')])
    let resolved: boolean | undefined
    ops.setResolved.mockImplementationOnce(async () => {
      resolved = comments.comments.value[0]!.resolved
      throw new Error('500')
    })
    await comments.setResolved('a', true)
    expect([resolved, comments.comments.value[0]!.resolved]).toEqual([true, false])
    await comments.setResolved('a', true)
    expect(comments.comments.value[0]!.resolved).toBe(true)
  })

  it('removes the anchor and waits for the save before the list changes; a refused delete is ignored', async () => {
    const { comments, ops, log } = setup()
    await comments.setComments([comment('a'), comment('b')])
    comments.focusFromEditor('a')
    ops.remove.mockImplementationOnce(async () => {
      log.push('delete')
      throw new Error('500')
    })
    await comments.remove('a')
    expect(log).toEqual(['unmark a', 'flush', 'settled', 'delete'])
    expect(comments.comments.value.map((entry) => entry.id)).toEqual(['b'])
    expect(comments.activeCommentId.value).toBeNull()
  })
})

describe('the list of a chapter', () => {
  it('names the other writers of comments and replies, and an older answer never replaces a newer one', async () => {
    const { comments, ops } = setup()
    let answerFirst!: () => void
    ops.resolveNames.mockImplementationOnce((uids) => new Promise((resolve) => {
      answerFirst = () => resolve({ [uids[0]!]: 'Stale' })
    }))
    const first = comments.setComments([comment('a', { author_uid: 'old' })])
    await comments.setComments([
      comment('b', { author_uid: 'bo', replies: [{ author_uid: 'me', body: 'hi', created_at: 2 }, { author_uid: '', body: '?', created_at: 3 }] }),
      comment('c', { author_uid: 'me', replies: [{ author_uid: 'cy', body: 'yo', created_at: 4 }] }),
    ])
    answerFirst()
    await first
    expect(ops.resolveNames).toHaveBeenLastCalledWith(['bo', 'cy'])
    expect(comments.commentNames.value).toEqual({ bo: 'Name of bo', cy: 'Name of cy' })
  })

  it('asks for no names when only the signed-in writer wrote, and reset empties the list', async () => {
    const { comments, ops } = setup()
    await comments.setComments([comment('a')])
    comments.focusFromEditor('a')
    expect(ops.resolveNames).not.toHaveBeenCalled()
    comments.reset()
    expect([comments.comments.value, comments.activeCommentId.value]).toEqual([[], null])
  })

  it('a card selects its text in the editor; anchored text opens the drawer on its card', () => {
    const { comments, editor } = setup()
    comments.focusFromPanel('a')
    expect(editor.focusComment).toHaveBeenCalledWith('a')
    expect([comments.showComments.value, comments.activeCommentId.value]).toEqual([false, 'a'])
    comments.focusFromEditor('b')
    expect([comments.showComments.value, comments.activeCommentId.value]).toEqual([true, 'b'])
  })
})
