import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

import { newChapterPack, sealContent, wrapContent, type ChapterPack, type NodeJSON } from '@library/model'
import { useUserState } from '@shell/session/user-state'
import { assembleReaderDoc } from './assemble-reader-doc'
import { SEND_FAILED_TEXT, useSharedStory } from './use-shared-story'

const api = vi.hoisted(() => ({
  fetchSharedStory: vi.fn(), fetchSharedSegment: vi.fn(), listSharedComments: vi.fn(), addSharedComment: vi.fn(),
  replySharedComment: vi.fn(), fetchNotifications: vi.fn(), dismissNotification: vi.fn(),
}))
vi.mock('@shell/api', () => api)

const paragraph = (id: string, text: string): NodeJSON =>
  ({ type: 'paragraph', attrs: { block_id: id }, content: [{ type: 'text', text }] })

/** A pack of the given blocks, each its own revision, sealed with `key` (none: sealed in the clear). */
async function packOf(blocks: NodeJSON[], key: CryptoKey | null = null): Promise<ChapterPack> {
  const pack = newChapterPack(await sealContent(wrapContent(blocks[0]!), key), 1, 'drafting', 1)
  const manifest = pack.manifests[0]!
  manifest.entries = []
  pack.revisions = []
  for (const block of blocks) {
    const blockId = block.attrs!.block_id as string
    manifest.entries.push({ block_id: blockId, rev_no: 0 })
    pack.revisions.push({ ...structuredClone(newChapterPack(await sealContent(wrapContent(block), key), 1, 'drafting', 1).revisions[0]!), block_id: blockId })
  }
  return pack
}

const storyKey = () => crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt'])

describe('assembleReaderDoc', () => {
  it('opens every block of the active manifest in order', async () => {
    const doc = await assembleReaderDoc(await packOf([paragraph('b1', 'Fog.'), paragraph('b2', 'Then rain.')]))
    expect(doc.content.map((node) => node.content?.[0]?.text)).toEqual(['Fog.', 'Then rain.'])
  })

  it.each([
    ['not a pack', async () => ({ format: 'something else' }), 'assembleReaderDoc: not a valid ChapterPack'],
    // The validator already refuses a manifest entry without its revision.
    ['a manifest entry without its revision', async () => {
      const pack = await packOf([paragraph('b1', 'Fog.')])
      pack.manifests[0]!.entries.push({ block_id: 'b9', rev_no: 0 })
      return pack
    }, 'assembleReaderDoc: not a valid ChapterPack'],
    ['a block sealed with a key', async () => packOf([paragraph('b1', 'Secret.')], await storyKey()), 'app/story-locked'],
  ])('refuses %s', async (_name, make, message) => {
    await expect(assembleReaderDoc(await make())).rejects.toThrow(message)
  })
})

describe('reader page state', () => {
  const STORY = {
    id: 's1', owner_uid: 'author', owner_name: 'Ann', title: 'Harbour',
    segments: [{ id: 'c1', title: 'One', word_count: 2 }, { id: 'c2', title: 'Two', word_count: 3 }],
  }
  const comment = (id: string, segment: string) => ({ id, segment_id: segment, body: 'Hm', quote: '', author_uid: 'me', created_at: 1, resolved: false, replies: [] })

  beforeEach(async () => {
    setActivePinia(createPinia())
    useUserState().uid = 'me'
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const packs: Record<string, ChapterPack> = {
      c1: await packOf([paragraph('b1', 'Chapter one.')]),
      c2: await packOf([paragraph('b2', 'Chapter two.')]),
    }
    api.fetchSharedStory.mockReset().mockResolvedValue(STORY)
    api.fetchSharedSegment.mockReset().mockImplementation(async (_story: string, segment: string) => ({ content: packs[segment] }))
    api.listSharedComments.mockReset().mockImplementation(async (_story: string, segment: string) => [comment(`on-${segment}`, segment)])
    api.addSharedComment.mockReset().mockImplementation(async (_story: string, record: Record<string, unknown>) =>
      ({ ...record, author_uid: 'me', created_at: 5, resolved: false, replies: [] }))
    api.replySharedComment.mockReset().mockResolvedValue(undefined)
    api.fetchNotifications.mockReset().mockResolvedValue([
      { id: 'n1', type: 'request-feedback', story_id: 's1' },
      { id: 'n2', type: 'request-feedback', story_id: 's2' },
      { id: 'n3', type: 'new-comment', story_id: 's1' },
    ])
    api.dismissNotification.mockReset().mockResolvedValue(undefined)
  })

  const text = (reader: ReturnType<typeof useSharedStory>) => reader.currentContent.value?.content[0]?.content?.[0]?.text

  it.each([
    ['a link token', 'tok', 'tok'],
    ['no token', null, null],
  ])('with %s every request carries it, comments too', async (_name, token, sent) => {
    const reader = useSharedStory('s1', token)
    await reader.load()
    await reader.sendFeedback('Nice')
    await reader.reply('on-c1', 'Thanks')
    for (const call of [api.fetchSharedStory, api.fetchSharedSegment, api.listSharedComments, api.addSharedComment, api.replySharedComment]) {
      expect(call.mock.calls[0]!.at(-1)).toBe(sent)
    }
  })

  it('opens the first chapter with its comments and dismisses only this story\'s feedback request', async () => {
    const reader = useSharedStory('s1', null)
    await reader.load()
    await vi.waitFor(() => expect(api.dismissNotification).toHaveBeenCalled())
    expect(api.dismissNotification.mock.calls).toEqual([['me', 'n1']])
    expect(text(reader)).toBe('Chapter one.')
    expect(reader.comments.value.map((entry) => entry.id)).toEqual(['on-c1'])
    expect(reader.names.value).toEqual({ author: 'Ann' })

    await reader.selectChapter('c2')
    expect(text(reader)).toBe('Chapter two.')
    expect(reader.comments.value.map((entry) => entry.id)).toEqual(['on-c2'])
  })

  it('a story it may not read fails the page without asking for chapters', async () => {
    api.fetchSharedStory.mockRejectedValue(Object.assign(new Error('Story not shared with you'), { statusCode: 404 }))
    const reader = useSharedStory('s1', 'old-token')
    await reader.load()
    expect(reader.failed.value).toBe(true)
    expect(reader.loading.value).toBe(false)
    expect(api.fetchSharedSegment).not.toHaveBeenCalled()
    expect(api.fetchNotifications).not.toHaveBeenCalled()
  })

  it('a story without chapters loads nothing more', async () => {
    api.fetchSharedStory.mockResolvedValue({ ...STORY, segments: [] })
    const reader = useSharedStory('s1', null)
    await reader.load()
    expect(reader.failed.value).toBe(false)
    expect(reader.currentContent.value).toBeNull()
    expect(api.fetchSharedSegment).not.toHaveBeenCalled()
  })

  it.each([
    ['content that is not a pack', () => api.fetchSharedSegment.mockResolvedValue({ content: { format: 'nope' } })],
    ['a failed comment list', () => api.listSharedComments.mockRejectedValue(new Error('offline'))],
  ])('shows the chapter error for %s', async (_name, arrange) => {
    arrange()
    const reader = useSharedStory('s1', null)
    await reader.load()
    expect(reader.chapterError.value).toBe(true)
    expect(reader.currentContent.value).toBeNull()
    expect(reader.comments.value).toEqual([])
  })

  it('sends trimmed feedback with its quote, keeps it active and closes; a blank note is not sent', async () => {
    const reader = useSharedStory('s1', null)
    await reader.load()
    reader.openCompose('the fog')
    await reader.sendFeedback('   ')
    expect(api.addSharedComment).not.toHaveBeenCalled()
    await reader.sendFeedback('  Lovely image. ')
    const [, sent] = api.addSharedComment.mock.calls[0]!
    expect(sent).toMatchObject({ segment_id: 'c1', body: 'Lovely image.', quote: 'the fog' })
    expect(sent.id).toMatch(/^[0-9a-f-]{36}$/)
    expect(reader.comments.value.at(-1)!.id).toBe(sent.id)
    expect(reader.activeCommentId.value).toBe(sent.id)
    expect(reader.compose.open).toBe(false)
  })

  it('a refused comment keeps the dialog open with its error; a refused reply changes nothing', async () => {
    api.addSharedComment.mockRejectedValue(new Error('500'))
    api.replySharedComment.mockRejectedValue(new Error('500'))
    const reader = useSharedStory('s1', null)
    await reader.load()
    reader.openCompose('')
    await reader.sendFeedback('Hello')
    expect(reader.compose.open).toBe(true)
    expect(reader.compose.error).toBe(SEND_FAILED_TEXT)
    expect(reader.comments.value).toHaveLength(1)
    await reader.reply('on-c1', 'Me again')
    expect(reader.comments.value[0]!.replies).toEqual([])

    api.replySharedComment.mockResolvedValue(undefined)
    await reader.reply('on-c1', 'Me again')
    expect(reader.comments.value[0]!.replies).toMatchObject([{ author_uid: 'me', body: 'Me again' }])
  })
})
