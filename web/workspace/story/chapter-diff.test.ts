import { describe, expect, it } from 'vitest'
import { countWords, sealContent, unwrapContent, wrapContent, openContent, type ChapterPack, type NodeJSON } from '@library/model'
import { assemblePackDoc, chapterWordCount, diffChapter, joinChapterBlocks, withBlockIds } from './chapter-diff'

const para = (id: string | undefined, text: string): NodeJSON => ({
  type: 'paragraph',
  ...(id === undefined ? {} : { attrs: { block_id: id } }),
  content: text ? [{ type: 'text', text }] : undefined,
})
const doc = (...content: NodeJSON[]) => ({ type: 'doc' as const, content })

describe('diffChapter', () => {
  it.each([
    ['a null base makes every block new', null, doc(para('a', 'one two'), para('b', 'three')), ['a', 'b'], ['a', 'b']],
    ['an unchanged block is not sent', doc(para('a', 'same')), doc(para('a', 'same')), ['a'], []],
    ['a changed block is sent', doc(para('a', 'before')), doc(para('a', 'after')), ['a'], ['a']],
    ['a new block is sent in document order', doc(para('a', 'x')), doc(para('n', 'new'), para('a', 'x')), ['n', 'a'], ['n']],
    ['a deleted block only leaves the order', doc(para('a', 'x'), para('b', 'y')), doc(para('b', 'y')), ['b'], []],
    ['a mark counts as a change', doc(para('a', 'x')),
      doc({ type: 'paragraph', attrs: { block_id: 'a' }, content: [{ type: 'text', text: 'x', marks: [{ type: 'em' }] }] }), ['a'], ['a']],
  ])('%s', (_name, prev, next, order, changed) => {
    const diff = diffChapter(prev, next)
    expect(diff.order).toEqual(order)
    expect(diff.changed.map((block) => block.blockId)).toEqual(changed)
  })

  it('counts the words of each changed block alone', () => {
    const diff = diffChapter(null, doc(para('a', 'one two three'), para('b', '')))
    expect(diff.changed.map((block) => block.wordCount)).toEqual([3, 0])
  })

  it('counts a chapter as its blocks, the same as counting it whole, and a changed block afresh', () => {
    const chapter = doc(para('a', 'one two'), para('b', 'three-four five'), { type: 'blockquote', attrs: { block_id: 'q' }, content: [para(undefined, 'six')] })
    expect(chapterWordCount(chapter)).toBe(countWords(chapter))
    const [first, , quote] = chapter.content as [NodeJSON, NodeJSON, NodeJSON]
    const edited = doc(first, para('b', 'three'), quote)
    expect(chapterWordCount(edited)).toBe(countWords(edited))
  })

  it.each([
    ['nextDoc', null, doc({ type: 'horizontal_rule' }), 'chapter-diff: nextDoc has a non-block top-level node of type "horizontal_rule"'],
    ['nextDoc', null, doc(para(undefined, 'x')), 'chapter-diff: nextDoc has a "paragraph" block missing block_id'],
    ['prevDoc', doc(para('a', 'x'), para('a', 'y')), doc(para('a', 'x')), 'chapter-diff: prevDoc has a duplicate block_id "a"'],
  ])('refuses a bad %s', (_name, prev, next, message) => {
    expect(() => diffChapter(prev, next)).toThrow(message)
  })
})

describe('a report that shares the saved document\'s block objects', () => {
  const saved = doc(...'abcdefgh'.split('').map((id) => para(id, `text ${id}`)))
  const blocks = saved.content
  const copy = (value: unknown) => JSON.parse(JSON.stringify(value)) as ReturnType<typeof doc>

  it.each<[string, NodeJSON[]]>([
    ['one block edited', [...blocks.slice(0, 3), para('d', 'edited'), ...blocks.slice(4)]],
    ['a block added in the middle', [...blocks.slice(0, 4), para('n', 'new'), ...blocks.slice(4)]],
    ['a block split', [...blocks.slice(0, 2), para('c', 'te'), para('n', 'xt c'), ...blocks.slice(3)]],
    ['blocks removed at both ends', blocks.slice(1, 7)],
    ['two blocks swapped', [blocks[0]!, blocks[2]!, blocks[1]!, ...blocks.slice(3)]],
    ['the last block moved to the top, the first edited', [blocks[7]!, para('a', 'edited'), ...blocks.slice(1, 7)]],
    ['everything replaced', [para('x', 'x'), para('y', 'y')]],
    ['nothing changed', [...blocks]],
  ])('gives the same order and changes as comparing every block: %s', (_name, content) => {
    const shared = diffChapter(saved, doc(...content))
    const compared = diffChapter(copy(saved), copy(doc(...content)))
    expect(shared.order).toEqual(compared.order)
    expect(shared.changed.map(({ blockId, wordCount }) => [blockId, wordCount])).toEqual(compared.changed.map(({ blockId, wordCount }) => [blockId, wordCount]))
  })

  it('refuses an edited block that takes the id of a block both documents share', () => {
    expect(() => diffChapter(saved, doc(...blocks.slice(0, 4), para('a', 'copy'), ...blocks.slice(5))))
      .toThrow('chapter-diff: nextDoc has a duplicate block_id "a"')
  })

  it('keeps a report whose changed blocks have sound ids as it is', () => {
    const reported = doc(...blocks.slice(0, 3), para('d', 'edited'), para('n', 'new'), ...blocks.slice(4))
    expect(withBlockIds(saved, reported)).toBe(reported)
  })

  it.each<[string, NodeJSON[]]>([
    ['a pasted copy of a shared block', [...blocks.slice(0, 4), para('b', 'copy of b'), ...blocks.slice(4)]],
    ['a new block without an id', [...blocks.slice(0, 4), para(undefined, 'new'), ...blocks.slice(4)]],
    ['two new blocks under one id', [...blocks.slice(0, 4), para('n', 'one'), para('n', 'two'), ...blocks.slice(4)]],
  ])('gives fresh ids to %s, keeping every other block', (_name, content) => {
    const stamped = withBlockIds(saved, doc(...content))
    const ids = stamped.content.map((node) => node.attrs?.block_id)
    expect(new Set(ids).size).toBe(content.length)
    expect(stamped.content.filter((node, i) => node === content[i])).toHaveLength(content.length - 1)
    expect(diffChapter(saved, stamped).order).toEqual(ids)
  })
})

describe('joinChapterBlocks', () => {
  it('joins opened blocks into a document that is also the base', () => {
    expect(joinChapterBlocks([para('a', 'x'), para('b', 'y')])).toEqual({ doc: doc(para('a', 'x'), para('b', 'y')), needsRestamp: false })
  })

  it('takes one whole-document block as the document, with ids filled in and no base', () => {
    const joined = joinChapterBlocks([doc(para(undefined, 'x'), para('b', 'y'), para('b', 'z'))])
    expect(joined.needsRestamp).toBe(true)
    const ids = joined.doc.content.map((node) => node.attrs?.block_id)
    expect(ids[1]).toBe('b')
    expect(new Set(ids).size).toBe(3)
    expect(ids.every((id) => typeof id === 'string' && id !== '')).toBe(true)
  })
})

describe('assemblePackDoc', () => {
  async function pack(entries: [string, number][], revisions: [string, number, string][]): Promise<ChapterPack> {
    return {
      format: 'wold-chapter-pack',
      version: 1,
      manifests: [
        { id: 'old', name: 'main', is_active: false, save_counter: 1, created_at: 0, entries: [{ block_id: 'z', rev_no: 1 }] },
        { id: 'm', name: 'main', is_active: true, save_counter: 3, created_at: 0, entries: entries.map(([block_id, rev_no]) => ({ block_id, rev_no })) },
      ],
      revisions: await Promise.all(revisions.map(async ([block_id, rev_no, text]) => ({
        block_id, rev_no, content: await sealContent(wrapContent(para(block_id, text)), null),
        created_in_phase: 'drafting', created_at: 0, last_edited_at: 0, settled_at: null, word_count: 1,
      }))),
      passes: [],
    }
  }
  const open = async (content: unknown) => unwrapContent(await openContent(content as never, null))

  it('opens the active manifest in entry order, each at its revision', async () => {
    const chapter = await pack([['b', 2], ['a', 1]], [['a', 1, 'first'], ['b', 1, 'old'], ['b', 2, 'second']])
    const assembled = await assemblePackDoc(chapter, open)
    expect(assembled.content.map((node) => node.content?.[0]?.text)).toEqual(['second', 'first'])
  })

  it('throws or skips a missing revision as asked', async () => {
    const chapter = await pack([['a', 1], ['gone', 4]], [['a', 1, 'kept']])
    await expect(assemblePackDoc(chapter, open, { onMissingRevision: 'throw' }))
      .rejects.toThrow('assemblePackDoc: manifest entry has no matching revision')
    const skipped = await assemblePackDoc(chapter, open, { onMissingRevision: 'skip' })
    expect(skipped.content.map((node) => node.attrs?.block_id)).toEqual(['a'])
  })

  it('gives the empty document when nothing is left', async () => {
    const chapter = await pack([], [])
    const empty = doc(para('e', ''))
    expect(await assemblePackDoc(chapter, open, { emptyDoc: () => empty })).toBe(empty)
    expect(await assemblePackDoc(chapter, open)).toEqual(doc())
  })
})
