// A writing page around the chapter actions for tests: a story, a chapter loader, a save lane and a story
// service that record what they were asked, in order.
import { vi } from 'vitest'
import { ref, shallowRef } from 'vue'
import type { ManuscriptDoc } from '@library/model'
import type { FullStoryRecord, SegmentRecord } from '@shell/api'
import type { SaveState } from '@workspace/story/save-state'
import type { SaverResult } from '@workspace/story/savers'
import { useChapterActions, type ChapterPageContext } from '../use-chapter-actions'

export const segment = (id: string, kind = 'chapter', title = id, words = 10): SegmentRecord => ({
  id, kind, title, word_count: words, proofed_blocks: 0, touched_blocks: 0, total_blocks: 1, created_at: 1, updated_at: 1,
})

const paragraph = (id: string, text?: string) =>
  ({ type: 'paragraph', attrs: { block_id: id }, ...(text ? { content: [{ type: 'text', text }] } : {}) })
const docOf = (...blocks: ReturnType<typeof paragraph>[]): ManuscriptDoc => ({ type: 'doc', content: blocks })

export function deferred<T = void>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((ok, fail) => { resolve = ok; reject = fail })
  return { promise, resolve, reject }
}

export interface PageOptions {
  segments?: SegmentRecord[]
  deleted?: SegmentRecord[]
  status?: string
  numbering?: string | null
  selected?: string | null
}

export function pageWith({ segments = [segment('c1'), segment('c2')], deleted = [], status = 'drafting', numbering = null, selected = 'c1' }: PageOptions = {}) {
  const story = ref<FullStoryRecord | null>({
    id: 's1', owner_uid: 'local', title: 'Salt', status, segment_order: segments.map((s) => s.id), chapter_numbering: numbering,
    created_at: 1, updated_at: 1, encryption: null, share_token: null, segments, deleted,
  })
  const calls: string[] = []
  let next = 0
  const api = {
    addSegment: vi.fn(async (_uid: string | null, _story: string, options: { kind?: string, title?: string } = {}) => {
      const id = `new${++next}`
      calls.push(`add ${id}`)
      return { ...segment(id, options.kind ?? 'chapter', options.title ?? 'New Chapter', 0), manifestId: `m-${id}`, counter: 0 }
    }),
    reorderSegments: vi.fn(async (_uid: string | null, _story: string, order: string[]) => { calls.push(`order ${order.join(',')}`) }),
    saveSegmentMeta: vi.fn(async (_uid: string | null, _story: string, id: string, patch: object) => { calls.push(`meta ${id} ${JSON.stringify(patch)}`) }),
    deleteSegment: vi.fn(async (_uid: string | null, _story: string, id: string) => { calls.push(`delete ${id}`) }),
    restoreSegment: vi.fn(async (_uid: string | null, _story: string, id: string) => { calls.push(`restore ${id}`) }),
    purgeSegment: vi.fn(async (_uid: string | null, _story: string, id: string) => { calls.push(`purge ${id}`) }),
    saveStoryMeta: vi.fn(async (_uid: string | null, _story: string, patch: object) => { calls.push(`story ${JSON.stringify(patch)}`) }),
  }
  const states: SaveState[] = []
  const selectedSegmentId = ref<string | null>(selected)
  const currentContent = shallowRef<ManuscriptDoc | null>(docOf(paragraph('b1', 'Shown.')))
  const loader = {
    selectedSegmentId,
    currentContent,
    loadChapter: vi.fn(async (id: string) => { calls.push(`load ${id}`) }),
    selectChapter: vi.fn(async (id: string) => { calls.push(`select ${id}`); selectedSegmentId.value = id }),
  }
  let split: { before: ManuscriptDoc, after: ManuscriptDoc } | null = {
    before: docOf(paragraph('b1', 'One two three.')),
    after: docOf(paragraph('fresh', 'Four five.')),
  }
  const editor = {
    splitAtCursor: vi.fn(() => split),
    cancelPending: vi.fn(() => { calls.push('cancel') }),
  }
  const ctx: ChapterPageContext = {
    story,
    storyId: 's1',
    uid: () => 'local',
    api: api as unknown as ChapterPageContext['api'],
    setSaveState: (state) => { states.push(state) },
    isDirty: () => false,
    headingTitle: ref(selected ?? ''),
    loader,
    flush: vi.fn(async () => { calls.push('flush') }),
    editor: () => editor,
    saveNewChapter: vi.fn(async (id: string): Promise<SaverResult> => {
      calls.push(`save-new ${id}`)
      return { ok: true, manifestId: `m-${id}`, counter: 1 }
    }),
    saveOpenChapter: vi.fn(async (id: string): Promise<SaverResult | null> => {
      calls.push(`save-open ${id}`)
      return { ok: true, manifestId: 'm', counter: 2 }
    }),
  }
  const actions = useChapterActions(ctx)
  const ids = () => story.value!.segments.map((s) => s.id)
  return {
    actions, ctx, api, calls, states, story, loader, editor, ids,
    setSplit(halves: typeof split) { split = halves },
  }
}
