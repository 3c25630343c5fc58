import { afterEach, describe, expect, it, vi } from 'vitest'
import { CHAPTER_PACK_FORMAT, PACK_VERSION, type ChapterPack, type PackRevision } from '@library/model'
import { chapterPackBody } from './pack-body'
import type { ChapterPackSave } from './records'

function revision(blockId: string, revNo: number, text: string): PackRevision {
  return {
    block_id: blockId,
    rev_no: revNo,
    content: { format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'none', data: text },
    created_in_phase: 'drafting',
    created_at: revNo,
    last_edited_at: revNo,
    settled_at: null,
    word_count: 3,
  }
}

/** `blocks` blocks, every third with a second revision; texts that JSON must escape. */
function revisionsOf(blocks: number): PackRevision[] {
  return Array.from({ length: blocks }, (_, b) => [
    revision(`block-${b}`, 1, `“Où?” \\ "${b}"\n\u0001`),
    ...(b % 3 === 0 ? [revision(`block-${b}`, 2, `second ${b} 🌊`)] : []),
  ]).flat()
}

function saveOf(revisions: PackRevision[], plan: string | null = null): ChapterPackSave {
  const entries = [...new Set(revisions.map((r) => r.block_id))].map((id) => ({ block_id: id, rev_no: 1 }))
  const pack: ChapterPack = {
    format: CHAPTER_PACK_FORMAT,
    version: PACK_VERSION,
    manifests: [{ id: 'm', name: 'Main', is_active: true, save_counter: 4, created_at: 1, entries }],
    revisions,
    passes: [{ id: 'p', block_id: 'block-0', rev_no: 1, pass_type: 'proofread', agent: 'author', notes: null, created_at: 2 }],
    plan,
  }
  return { pack, base: { manifestId: 'm', counter: 3 }, word_count: 42 }
}

const sentText = async (save: ChapterPackSave) => chapterPackBody(save).text()

afterEach(() => { vi.restoreAllMocks() })

describe('chapter pack save body', () => {
  it.each([
    ['no revisions', 0],
    ['one block', 1],
    ['a long chapter', 600],
  ])('is the JSON of the save: %s', async (_name, blocks) => {
    const save = saveOf(revisionsOf(blocks), '{"beats":[]}')
    expect(await sentText(save)).toBe(JSON.stringify(save))
  })

  // Each edit follows the one before, as saves of one open chapter do: a run sent before must never stand in for
  // revisions that changed.
  it('follows every edit of the revisions from save to save', async () => {
    let revisions = revisionsOf(600)
    const edits: [string, (list: PackRevision[]) => PackRevision[]][] = [
      ['a text changed', (list) => list.map((r, i) => (i === 300 ? { ...r, content: { ...r.content, data: 'changed' } } : r))],
      ['a revision settled', (list) => list.map((r, i) => (i === 10 ? { ...r, settled_at: 99 } : r))],
      ['a block added mid-chapter', (list) => [...list.slice(0, 200), revision('new', 1, 'new'), ...list.slice(200)]],
      ['a block removed', (list) => list.filter((r) => r.block_id !== 'block-400')],
      ['a revision added to a block', (list) => list.flatMap((r) => (r.block_id === 'block-7' ? [r, revision('block-7', 2, 'b')] : [r]))],
      ['blocks moved', (list) => [...list.slice(500), ...list.slice(0, 500)]],
      ['nothing changed', (list) => list],
      ['every block gone', () => []],
    ]
    expect(await sentText(saveOf(revisions))).toBe(JSON.stringify(saveOf(revisions)))
    for (const [name, edit] of edits) {
      revisions = edit(revisions)
      const save = saveOf(revisions)
      expect(await sentText(save), name).toBe(JSON.stringify(save))
    }
  })

  it('is written whole when another value of the save reads as its mark for the revisions', async () => {
    vi.spyOn(crypto, 'randomUUID').mockReturnValue('0-0-0-0-0')
    const save = saveOf(revisionsOf(5), 'revisions:0-0-0-0-0')
    expect(await sentText(save)).toBe(JSON.stringify(save))
  })
})
