// @vitest-environment happy-dom
// The story session of a guest story, over a story file kept in memory: it opens the story once the workspace is
// known, decides guest or account once, and keeps the writer's text through failed saves and the close hook.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { wrapContent, type ManuscriptDoc, type NodeJSON } from '@library/model'
import { useUserState } from '@shell/session/user-state'
import { LOCAL_WORKSPACE } from '@shell/session/workspace'

/** One guest story file: a chapter's blocks, its head, and a switch that makes the next saves fail. */
const file = vi.hoisted(() => ({
  story: null as null | Record<string, unknown>,
  blocks: [] as { blockId: string, content: unknown }[],
  counter: 1,
  failSaves: 0,
  saves: [] as { uid: string, order: string[] }[],
}))

vi.mock('@library/services/story-api', () => ({
  storyApi: {
    fetchStory: vi.fn(async () => {
      if (!file.story) throw Object.assign(new Error('Story not found'), { statusCode: 404 })
      return structuredClone(file.story)
    }),
    fetchChapterDoc: vi.fn(async () => ({
      manifestId: 'm', counter: file.counter,
      blocks: file.blocks.map((block) => ({ ...block, passed: false, everPassed: false })),
    })),
    saveChapterEdit: vi.fn(async (uid: string, _storyId: string, _chapterId: string, edit: { order: string[], changed: { blockId: string, content: unknown }[], baseCounter: number }) => {
      if (file.failSaves > 0) {
        file.failSaves--
        throw new Error('disk full')
      }
      if (edit.baseCounter !== file.counter) return { ok: false, conflict: { counter: file.counter } }
      const byId = new Map(file.blocks.map((block) => [block.blockId, block.content]))
      for (const change of edit.changed) byId.set(change.blockId, change.content)
      file.blocks = edit.order.map((blockId) => ({ blockId, content: byId.get(blockId) }))
      file.saves.push({ uid, order: edit.order })
      return { ok: true, counter: ++file.counter }
    }),
    saveChapterPack: vi.fn(async () => { throw new Error('a guest story never reaches the web service') }),
  },
}))
vi.mock('@shell/notifications', () => ({ dismissMatching: vi.fn(async () => {}) }))

const { createStorySession } = await import('./story-session')
const { sealContent } = await import('@library/model')

const paragraph = (id: string, text: string): NodeJSON =>
  ({ type: 'paragraph', attrs: { block_id: id }, content: [{ type: 'text', text }] })
const docOf = (...content: NodeJSON[]): ManuscriptDoc => ({ type: 'doc', content } as ManuscriptDoc)

function storyRecord(extra: Record<string, unknown> = {}) {
  return { id: 's', title: 'Tide', status: 'drafting', segments: [{ id: 'c1', title: 'One', kind: 'chapter' }], segment_order: ['c1'], ...extra }
}

/** A session of story "s" on the guest workspace, with an editor that shows `shown`. */
function openSession() {
  let shown: ManuscriptDoc | null = null
  const beforeFirstChapter = vi.fn(async () => {})
  const session = createStorySession({
    storyId: 's',
    local: false,
    editor: () => ({ flush: () => {}, getContent: () => shown, runCommand: () => {} }),
    beforeFirstChapter,
    chapterReset: () => {},
    loadComments: () => {},
  })
  return { session, beforeFirstChapter, show: (doc: ManuscriptDoc) => { shown = doc } }
}

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.setItem('iw-local-stories', '1')
  Object.assign(file, { story: storyRecord(), blocks: [{ blockId: 'a', content: wrapContent(paragraph('a', 'The tide came in.')) }], counter: 1, failSaves: 0, saves: [] })
})

describe('opening a story', () => {
  it.each([
    ['a story shows its first chapter after what comes before it', storyRecord(), true],
    ['a missing story shows nothing', null, false],
    ['a protected story without its key raises the lock and shows no chapter', storyRecord({ encryption: { version: 1 } }), false],
  ])('%s', async (_name, story, shown) => {
    file.story = story
    const { session, beforeFirstChapter } = openSession()
    await session.open()
    expect(session.loading.value).toBe(false)
    expect(session.loader.currentContent.value !== null).toBe(shown)
    expect(beforeFirstChapter).toHaveBeenCalledTimes(shown ? 1 : 0)
    expect(session.lock.locked.value).toBe(story !== null && 'encryption' in story)
  })
})

describe('opening a chapter', () => {
  it('shows sealed and plain blocks in their order, each under its row\'s id', async () => {
    file.blocks = [
      { blockId: 'a', content: await sealContent(wrapContent(paragraph('old-a', 'One.')), null) },
      { blockId: 'b', content: wrapContent(paragraph('b', 'Two.')) },
      { blockId: 'c', content: await sealContent(wrapContent(paragraph('c', 'Three.')), null) },
    ]
    const { session } = openSession()
    await session.open()
    expect(session.loader.currentContent.value).toEqual(docOf(paragraph('a', 'One.'), paragraph('b', 'Two.'), paragraph('c', 'Three.')))
  })

  it('shows the chapter error, and nothing of the chapter, when one block of it is damaged', async () => {
    const sealed = await sealContent(wrapContent(paragraph('b', 'Two.')), null)
    file.blocks = [
      { blockId: 'a', content: wrapContent(paragraph('a', 'One.')) },
      { blockId: 'b', content: { ...sealed, data: sealed.data.slice(0, 12) } },
      { blockId: 'c', content: wrapContent(paragraph('c', 'Three.')) },
    ]
    const { session } = openSession()
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await session.open()
    expect(session.loader.chapterError.value).toBe(true)
    expect(session.loader.currentContent.value).toBeNull()
    expect(session.lock.locked.value).toBe(false)
  })
})

describe('a guest session', () => {
  it('stays a guest\'s when the writer signs in meanwhile: its saves still go to the story file', async () => {
    const { session } = openSession()
    await session.open()
    expect(session.guest.value).toBe(true)
    useUserState().uid = 'writer'
    await nextTick()

    session.report(docOf(paragraph('a', 'The tide came in.'), paragraph('b', 'It left salt.')), session.loader.generation.value)
    await session.settled()
    expect(session.saveState.value).toBe('saved')
    expect(file.saves).toEqual([{ uid: LOCAL_WORKSPACE, order: ['a', 'b'] }])
  })

  it('keeps a failed save\'s text, and the close hook stores it once the disk has room again', async () => {
    const { session, show } = openSession()
    await session.open()
    const typed = docOf(paragraph('a', 'The tide came in.'), paragraph('b', 'Typed while the disk was full.'))
    file.failSaves = 2
    show(typed)
    session.report(typed, session.loader.generation.value)
    await session.settled()
    expect(session.saveState.value).toBe('error')
    await expect(session.flushBeforeClose()).rejects.toThrow('The latest changes could not be saved.')

    await session.flushBeforeClose()
    expect(session.saveState.value).toBe('saved')
    expect(file.blocks.map((block) => block.blockId)).toEqual(['a', 'b'])
  })
})
