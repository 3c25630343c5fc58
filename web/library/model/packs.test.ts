import { describe, expect, it } from 'vitest'
import {
  isChapterPack, isStoryPack, newChapterPack, packHead, packWordCount,
  type ChapterPack, type PackCut, type PackPass, type PackRevision, type StoryPack,
} from '@library/model/packs'
import { mergeChapterConflict, mergeStoryPacks } from '@library/model/merge'
import { openContent, sealContent, type SealedEnvelope } from '@library/model/envelope'
import { unwrapContent, wrapContent } from '@library/model/schema'

const NOW = Date.UTC(2024, 4, 1, 12)
const env = (text: string): SealedEnvelope =>
  ({ format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'none', data: btoa(text) })
const rev = (block_id: string, rev_no: number, text = `${block_id}${rev_no}`, word_count = 1): PackRevision => ({
  block_id, rev_no, content: env(text), created_in_phase: 'drafting', created_at: 1, last_edited_at: 2, settled_at: null, word_count,
})
const ref = (block_id: string, rev_no: number) => ({ block_id, rev_no })
const manifest = (id: string, is_active: boolean, entries: { block_id: string, rev_no: number }[]) =>
  ({ id, name: 'main', is_active, save_counter: 7, created_at: 1, entries })
const pass = (id: string, block_id: string, rev_no: number): PackPass =>
  ({ id, block_id, rev_no, pass_type: 'proofread', agent: 'author', notes: null, created_at: 3 })
const chapterPack = (revisions: PackRevision[], entries = revisions.map((r) => ref(r.block_id, r.rev_no)), passes: PackPass[] = []): ChapterPack =>
  ({ format: 'wold-chapter-pack', version: 1, manifests: [manifest('m1', true, entries)], revisions, passes })
const cut = (id: string, blocks: { block_id: string, rev_no: number }[], note: SealedEnvelope | null = null): PackCut => ({
  id, source_chapter_id: 'ch', source_title: 'One', source_manifest_name: 'main', position: 0,
  prev_block_id: null, next_block_id: null, note, cut_at: 5, blocks,
})
const storyPack = (cuts: PackCut[], revisions: PackRevision[], counter = 3): StoryPack =>
  ({ format: 'wold-story-pack', version: 1, counter, cuts, revisions })

describe('chapter pack validity', () => {
  const good = chapterPack([rev('a', 1), rev('b', 0)])
  it.each([
    ['a valid pack', good, true],
    ['passes of any shape', { ...good, passes: [1, null, 'x'] }, true],
    ['a plan text', { ...good, plan: '{"synopsis":"s"}' }, true],
    ['a null plan', { ...good, plan: null }, true],
    ['a plan object', { ...good, plan: {} }, false],
    ['a negative settled_at', { ...good, revisions: [{ ...rev('a', 1), settled_at: -4.5 }, rev('b', 0)] }, true],
    ['version 2', { ...good, version: 2 }, false],
    ['another format', { ...good, format: 'wold-story-pack' }, false],
    ['no manifests', { ...good, manifests: [] }, false],
    ['two active manifests', { ...good, manifests: [manifest('m1', true, []), manifest('m2', true, [])] }, false],
    ['no active manifest', { ...good, manifests: [manifest('m1', false, [])] }, false],
    ['an inactive manifest naming a missing revision',
      { ...good, manifests: [...good.manifests, manifest('m2', false, [ref('a', 9)])] }, false],
    ['an entry with an empty block id', { ...good, manifests: [manifest('m1', true, [ref('', 1)])] }, false],
    ['a fractional rev_no', { ...good, revisions: [{ ...rev('a', 1), rev_no: 1.5 }] }, false],
    ['unsealed content', { ...good, revisions: [{ ...rev('a', 1), content: wrapContent({ type: 'paragraph' }) }, rev('b', 0)] }, false],
    ['a text word count', { ...good, revisions: [{ ...rev('a', 1), word_count: '3' }, rev('b', 0)] }, false],
    ['passes that are not a list', { ...good, passes: undefined }, false],
    ['null', null, false],
  ])('%s: %s', (_name, value, ok) => {
    expect(isChapterPack(value)).toBe(ok)
  })
})

describe('story pack validity', () => {
  const good = storyPack([cut('c1', [ref('a', 1)], env('note'))], [rev('a', 1)])
  const { note: _dropped, ...noNote } = good.cuts[0]!
  it.each([
    ['a valid pack', good, true],
    ['a null note', { ...good, cuts: [{ ...good.cuts[0], note: null }] }, true],
    ['a missing note', { ...good, cuts: [noNote] }, false],
    ['an unsealed note', { ...good, cuts: [{ ...good.cuts[0], note: 'text' }] }, false],
    ['a missing source chapter id', { ...good, cuts: [{ ...good.cuts[0], source_chapter_id: undefined }] }, false],
    ['a deleted source chapter', { ...good, cuts: [{ ...good.cuts[0], source_chapter_id: null }] }, true],
    ['a cut block without revision', { ...good, cuts: [cut('c1', [ref('a', 2)])] }, false],
    ['a negative counter', { ...good, counter: -1 }, false],
    ['version 0', { ...good, version: 0 }, false],
  ])('%s: %s', (_name, value, ok) => {
    expect(isStoryPack(value)).toBe(ok)
  })
})

describe('pack head, word count and the importer pack', () => {
  it('sums the active manifest, counting missing revisions as 0', () => {
    const pack = chapterPack([rev('a', 1, 'a', 10), rev('b', 1, 'b', 20), rev('c', 1, 'c', 5), rev('d', 1, 'd', 100)],
      [ref('a', 1), ref('b', 1), ref('c', 1)])
    expect(packWordCount(pack)).toBe(35)
    expect(packWordCount({ ...pack, manifests: [manifest('m1', true, [ref('a', 1), ref('x', 1)])] })).toBe(10)
    expect(packWordCount({ ...pack, manifests: [manifest('m1', false, [ref('a', 1)])] })).toBe(0)
  })

  it('gives the active head or throws', () => {
    const pack = chapterPack([rev('a', 1)])
    pack.manifests.unshift({ ...manifest('old', false, []), save_counter: 2 })
    expect(packHead(pack)).toEqual({ manifestId: 'm1', counter: 7 })
    expect(() => packHead({ ...pack, manifests: [] })).toThrow(new Error('ChapterPack has no active manifest'))
  })

  it('builds the one-block importer pack around a whole document', async () => {
    const doc = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Imported words' }] }] }
    const pack = newChapterPack(await sealContent(wrapContent(doc), null), 2, 'editing', NOW)
    expect(isChapterPack(pack)).toBe(true)
    expect('plan' in pack).toBe(false)
    expect(pack.manifests[0]).toMatchObject({ name: 'main', is_active: true, save_counter: 0, created_at: NOW })
    expect(pack.revisions[0]).toMatchObject({ rev_no: 0, created_in_phase: 'editing', created_at: NOW, last_edited_at: NOW, settled_at: null, word_count: 2 })
    expect(pack.manifests[0]!.entries).toEqual([ref(pack.revisions[0]!.block_id, 0)])
    expect(pack.passes).toEqual([])
    expect(unwrapContent(await openContent(pack.revisions[0]!.content, null))).toEqual(doc)
    expect(packWordCount(pack)).toBe(2)
  })
})

describe('mergeChapterConflict', () => {
  it('adds only an inactive conflict manifest when the local text is the server own', () => {
    const server = chapterPack([rev('a', 1), rev('b', 2)], undefined, [pass('p1', 'a', 1)])
    const merged = mergeChapterConflict(server, structuredClone(server), NOW)
    expect(merged.revisions).toEqual(server.revisions)
    expect(merged.passes).toEqual(server.passes)
    expect(merged.manifests).toHaveLength(2)
    expect(merged.manifests[0]).toEqual(server.manifests[0])
    expect(merged.manifests[1]).toMatchObject({
      name: 'conflict 2024-05-01T12:00:00.000Z', is_active: false, save_counter: 0, created_at: NOW,
      entries: [ref('a', 1), ref('b', 2)],
    })
    expect(packHead(merged)).toEqual(packHead(server))
    expect(isChapterPack(merged)).toBe(true)
  })

  it('renumbers a clashing local revision past the block highest and moves its passes', () => {
    const server = chapterPack([rev('a', 1), rev('b', 4, 'server B4'), rev('b', 5, 'server B5', 9)], [ref('a', 1), ref('b', 5)],
      [pass('p1', 'a', 1)])
    const local = chapterPack([rev('a', 1), rev('b', 4, 'local B4', 3), rev('c', 1, 'new C')], [ref('a', 1), ref('b', 4), ref('c', 1), ref('gone', 2)],
      [pass('p1', 'a', 1), pass('p2', 'b', 4), pass('p3', 'gone', 2)])
    const merged = mergeChapterConflict(server, local, NOW)
    expect(merged.revisions.map((r) => [r.block_id, r.rev_no, atob(r.content.data)])).toEqual([
      ['a', 1, 'a1'], ['b', 4, 'server B4'], ['b', 5, 'server B5'], ['b', 6, 'local B4'], ['c', 1, 'new C'],
    ])
    expect(merged.manifests[1]!.entries).toEqual([ref('a', 1), ref('b', 6), ref('c', 1), ref('gone', 2)])
    expect(merged.passes.map((p) => [p.id, p.block_id, p.rev_no])).toEqual([['p1', 'a', 1], ['p2', 'b', 6]])
    expect(packWordCount(merged)).toBe(10)
    expect(local.revisions[1]!.rev_no).toBe(4)
  })

  it('throws without a local active manifest', () => {
    const pack = chapterPack([rev('a', 1)])
    expect(() => mergeChapterConflict(pack, { ...pack, manifests: [manifest('m', false, [])] }, NOW))
      .toThrow(new Error('conflict merge: local pack has no active manifest'))
  })

  it('gives a merged pack of its own that later edits and a second conflict build on', () => {
    const server = chapterPack([rev('b', 1, 'server')])
    const first = mergeChapterConflict(server, chapterPack([rev('b', 1, 'offline one')]), NOW)
    first.revisions[0]!.settled_at = 99
    first.manifests[0]!.entries.push(ref('b', 2))
    first.manifests[0]!.save_counter = 8
    expect(server.revisions[0]!.settled_at).toBeNull()
    expect(server.manifests[0]!.entries).toEqual([ref('b', 1)])
    expect(isChapterPack(first)).toBe(true)

    const second = mergeChapterConflict(first, chapterPack([rev('b', 1, 'offline two')]), NOW + 1)
    expect(second.revisions.map((r) => [r.rev_no, atob(r.content.data)])).toEqual([[1, 'server'], [2, 'offline one'], [3, 'offline two']])
    expect(second.manifests.map((m) => [m.is_active, m.entries])).toEqual([
      [true, [ref('b', 1), ref('b', 2)]], [false, [ref('b', 2)]], [false, [ref('b', 3)]],
    ])
    expect(packHead(second)).toEqual({ manifestId: 'm1', counter: 8 })
  })
})

describe('mergeStoryPacks', () => {
  it('keeps one copy of the same cut and both cuts that share an id', () => {
    const base = storyPack([cut('c1', [ref('a', 1)], env('n'))], [rev('a', 1)], 4)
    const incoming = storyPack([cut('c9', [ref('a', 1)], env('n')), cut('c1', [ref('z', 1)])], [rev('a', 1), rev('z', 1)], 11)
    const merged = mergeStoryPacks(base, incoming)
    expect(merged.counter).toBe(4)
    expect(merged.cuts).toHaveLength(2)
    expect(merged.cuts[0]!.id).toBe('c1')
    expect(merged.cuts[1]!.id).not.toBe('c1')
    expect(merged.cuts[1]!.blocks).toEqual([ref('z', 1)])
    expect(isStoryPack(merged)).toBe(true)
  })

  it('keeps a cut of the same blocks with another note', () => {
    const base = storyPack([cut('c1', [ref('a', 1)], null)], [rev('a', 1)])
    const merged = mergeStoryPacks(base, storyPack([cut('c2', [ref('a', 1)], env('why'))], [rev('a', 1)]))
    expect(merged.cuts.map((c) => c.id)).toEqual(['c1', 'c2'])
  })

  it('renumbers an incoming revision that clashes and points its cut at the new number', () => {
    const base = storyPack([cut('c1', [ref('a', 1)])], [rev('a', 1, 'base'), rev('a', 2, 'base two')])
    const incoming = storyPack([cut('c2', [ref('a', 1), ref('b', 1)])], [rev('a', 1, 'other'), rev('b', 1)])
    const merged = mergeStoryPacks(base, incoming)
    expect(merged.revisions.map((r) => [r.block_id, r.rev_no, atob(r.content.data)])).toEqual([
      ['a', 1, 'base'], ['a', 2, 'base two'], ['a', 3, 'other'], ['b', 1, 'b1'],
    ])
    expect(merged.cuts[1]!.blocks).toEqual([ref('a', 3), ref('b', 1)])
    expect(incoming.cuts[0]!.blocks).toEqual([ref('a', 1), ref('b', 1)])
    expect(isStoryPack(merged)).toBe(true)
  })

  it('starts from an empty bin without a base, and its result can be edited alone', () => {
    const incoming = storyPack([cut('c1', [ref('a', 1)])], [rev('a', 1)], 6)
    const merged = mergeStoryPacks(null, incoming)
    expect(merged).toEqual({ ...incoming, counter: 0 })
    merged.cuts[0]!.blocks[0]!.rev_no = 5
    merged.revisions[0]!.word_count = 50
    expect(incoming.cuts[0]!.blocks[0]!.rev_no).toBe(1)
    expect(incoming.revisions[0]!.word_count).toBe(1)
  })
})
