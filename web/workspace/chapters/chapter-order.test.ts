import { describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { useChapterOrder } from './chapter-order'

type Entry = { id: string, kind: string }
const f = (id: string): Entry => ({ id, kind: 'front-matter' })
const c = (id: string): Entry => ({ id, kind: 'chapter' })

function orderOf(segments: Entry[]) {
  const list = ref(segments)
  const commits: string[][] = []
  const order = useChapterOrder({
    segments: list,
    async commit(next) {
      commits.push(next.map((entry) => entry.id))
      list.value = next
    },
  })
  return { order, commits }
}

describe('useChapterOrder', () => {
  it('groups front matter apart from chapters and scenes, each in story order', () => {
    const { order } = orderOf([c('c1'), f('f1'), { id: 's1', kind: 'scene' }, f('f2')])
    expect(order.frontMatter.value.map((entry) => entry.id)).toEqual(['f1', 'f2'])
    expect(order.chapters.value.map((entry) => entry.id)).toEqual(['c1', 's1'])
  })

  it.each([
    { name: 'a chapter up', id: 'c2', direction: -1, commit: ['f1', 'f2', 'c2', 'c1', 'c3'] },
    { name: 'a chapter down', id: 'c2', direction: 1, commit: ['f1', 'f2', 'c1', 'c3', 'c2'] },
    { name: 'a page down, inside its group', id: 'f1', direction: 1, commit: ['f2', 'f1', 'c1', 'c2', 'c3'] },
    { name: 'the first page up', id: 'f1', direction: -1, commit: null },
    { name: 'the last page down, not into the chapters', id: 'f2', direction: 1, commit: null },
    { name: 'the first chapter up, not into the front matter', id: 'c1', direction: -1, commit: null },
    { name: 'the last chapter down', id: 'c3', direction: 1, commit: null },
    { name: 'an unknown id', id: 'zz', direction: 1, commit: null },
  ] as const)('move $name', async ({ id, direction, commit }) => {
    const { order, commits } = orderOf([f('f1'), f('f2'), c('c1'), c('c2'), c('c3')])
    await order.move(id, direction)
    expect(commits).toEqual(commit ? [commit] : [])
  })

  it('writes front matter first even when the story kept a page among the chapters', async () => {
    const { order, commits } = orderOf([c('c1'), f('f1'), c('c2')])
    await order.move('c2', -1)
    expect(commits).toEqual([['f1', 'c2', 'c1']])
  })

  it.each([
    { name: 'chapter 1 onto chapter 3', from: 0, to: 2, commit: ['f1', 'c2', 'c3', 'c1', 'c4', 'c5'] },
    { name: 'chapter 5 onto chapter 2', from: 4, to: 1, commit: ['f1', 'c1', 'c5', 'c2', 'c3', 'c4'] },
    { name: 'a chapter onto itself', from: 2, to: 2, commit: null },
    { name: 'from outside the list', from: 5, to: 0, commit: null },
    { name: 'to outside the list', from: 0, to: -1, commit: null },
  ])('reorder $name', async ({ from, to, commit }) => {
    const { order, commits } = orderOf([f('f1'), c('c1'), c('c2'), c('c3'), c('c4'), c('c5')])
    await order.reorder(from, to)
    expect(commits).toEqual(commit ? [commit] : [])
  })
})
