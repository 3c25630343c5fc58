// Chapter packs kept after they were read, so that the pack after an edit or a pass reads back only what that
// change touched: the chapter's manifest rows, the active manifest's entries, and the revisions and passes of
// the blocks it changed or took out. A chapter's first pack after it was loaded takes the texts of the pack it was
// loaded from rather than reading them all back. The pack given is always the one `readChapterPack` would read.

import { CHAPTER_PACK_FORMAT, PACK_VERSION, type ChapterPack, type PackManifest, type PackPass, type PackRevision } from '@library/model'
import type { StoryDbDriver } from './driver'
import { readChapterManifests, readChapterPack, readPasses, readRevisions } from './packs'
import { manifestEntries } from './manifests'
import { IDS, idList } from './sql-lists'

interface KeptPack {
  pack: ChapterPack
  /** Each pass's rowid: passes are read in time order, and in the order they were stored within one time. */
  passOrder: Map<string, number>
}

/** Revision texts by block, then by revision number. */
type Texts = Map<string, Map<number, PackRevision['content']>>

interface ManifestRow {
  id: string
  name: string
  is_active: number
  save_counter: number
  created_at: number
}

/**
 * The packs of the chapters of one database, kept while every write to the database is either an edit or pass
 * that names its blocks through `touch`, or a chapter written from a pack (`loaded`), or is preceded by `forget`
 * (a chapter dropped, the cut bin loaded or merged).
 */
export class KeptPacks {
  private readonly kept = new Map<string, KeptPack>()
  /** Per chapter loaded and not read since, the texts of the pack it was written from. */
  private readonly loadedTexts = new Map<string, Texts>()
  /** Per chapter, the blocks whose rows changed since its pack was kept. */
  private readonly touched = new Map<string, Set<string>>()

  /** The rows of these blocks of the chapter changed. */
  touch(chapterId: string, blockIds: Iterable<string>): void {
    const touched = this.touched.get(chapterId) ?? new Set()
    for (const blockId of blockIds) touched.add(blockId)
    this.touched.set(chapterId, touched)
  }

  /** Rows changed that no `touch` names: every chapter's pack is read whole next time. */
  forget(): void {
    this.kept.clear()
    this.touched.clear()
    this.loadedTexts.clear()
  }

  /**
   * The chapter was written from `pack` (its rows of a block the database held already were kept only where they
   * hold the same text). Every other kept pack is forgotten.
   */
  loaded(chapterId: string, pack: ChapterPack): void {
    this.forget()
    const texts: Texts = new Map()
    for (const { block_id, rev_no, content } of pack.revisions) {
      const own = texts.get(block_id) ?? new Map()
      // The first of two rows under one key is the one written.
      if (!own.has(rev_no)) own.set(rev_no, content)
      texts.set(block_id, own)
    }
    this.loadedTexts.set(chapterId, texts)
  }

  /** The chapter's pack as the database holds it now. */
  async read(driver: StoryDbDriver, chapterId: string, plan: string | null): Promise<ChapterPack> {
    const before = this.kept.get(chapterId)
    const touched = this.touched.get(chapterId) ?? new Set<string>()
    const texts = this.loadedTexts.get(chapterId)
    const kept = (before && await updatedPack(driver, chapterId, plan, before, touched))
      ?? await readWhole(driver, chapterId, plan, texts && { texts, touched })
    this.kept.set(chapterId, kept)
    this.touched.delete(chapterId)
    this.loadedTexts.delete(chapterId)
    return kept.pack
  }
}

/** The texts a chapter was written with, and the blocks changed since. */
interface Known {
  texts: Texts
  touched: ReadonlySet<string>
}

/** The whole pack, with the texts `known` still holds taken from it rather than read back. */
async function readWhole(driver: StoryDbDriver, chapterId: string, plan: string | null, known?: Known): Promise<KeptPack> {
  const pack = known ? await readKnowingTexts(driver, chapterId, plan, known) : await readChapterPack(driver, chapterId, plan)
  const rows = pack.passes.length === 0 ? [] : await driver.all<{ id: string, row: number }>(
    `SELECT id, rowid AS row FROM passes WHERE id IN (${IDS})`, [idList(pack.passes.map((pass) => pass.id))])
  return { pack, passOrder: new Map(rows.map(({ id, row }) => [id, row])) }
}

/** `readChapterPack`, reading back only the texts that `known` lacks. */
async function readKnowingTexts(
  driver: StoryDbDriver, chapterId: string, plan: string | null, { texts, touched }: Known,
): Promise<ChapterPack> {
  const manifests = await readChapterManifests(driver, chapterId)
  const blockIds = namedBlocks(manifests)
  const rows = blockIds.length === 0 ? [] : await revisionHeads(driver, blockIds)
  const knownText = (blockId: string, revNo: number) => (touched.has(blockId) ? undefined : texts.get(blockId)?.get(revNo))
  const unknown = new Set(rows.filter((row) => !knownText(row.block_id, row.rev_no)).map((row) => row.block_id))
  const read = byBlock(await readRevisions(driver, [...unknown]))
  const revisions = rows.map(({ block_id, rev_no, ...rest }) => ({
    block_id,
    rev_no,
    content: knownText(block_id, rev_no) ?? read.get(block_id)!.find((revision) => revision.rev_no === rev_no)!.content,
    ...rest,
  }))
  const passes = await readPasses(driver, blockIds)
  return { format: CHAPTER_PACK_FORMAT, version: PACK_VERSION, manifests, revisions, passes, plan }
}

/**
 * Every revision of the blocks but its text, in block order, then by number. One JSON text rather than a row object
 * per revision: a long chapter has thousands. An aggregate promises no order: the block's place and number give it.
 */
async function revisionHeads(driver: StoryDbDriver, blockIds: readonly string[]): Promise<Omit<PackRevision, 'content'>[]> {
  const [row] = await driver.all<{ revisions: string }>(
    `SELECT json_group_array(json_array(ids.key, r.block_id, r.rev_no, r.created_in_phase, r.created_at,
        r.last_edited_at, r.settled_at, r.word_count)) AS revisions
      FROM revisions r JOIN json_each(?) ids ON ids.value = r.block_id`, [idList(blockIds)])
  type Head = [number, string, number, string, number, number, number | null, number]
  return (JSON.parse(row?.revisions ?? '[]') as Head[])
    .sort((a, b) => a[0] - b[0] || a[2] - b[2])
    .map(([, block_id, rev_no, created_in_phase, created_at, last_edited_at, settled_at, word_count]) =>
      ({ block_id, rev_no, created_in_phase, created_at, last_edited_at, settled_at, word_count }))
}

/**
 * The kept pack with the chapter's manifest rows and active entries read again, and the revisions and passes of the
 * blocks that were touched, that left the active manifest or that it names for the first time. Null when a manifest
 * other than the active one may have changed: only a whole read then gives the pack.
 */
async function updatedPack(
  driver: StoryDbDriver, chapterId: string, plan: string | null, kept: KeptPack, touched: ReadonlySet<string>,
): Promise<KeptPack | null> {
  const rows = await driver.all<ManifestRow>(
    `SELECT id, name, is_active, save_counter, created_at FROM manifests WHERE chapter_id = ? ORDER BY created_at, rowid`,
    [chapterId])
  const keptActive = kept.pack.manifests.find((manifest) => manifest.is_active)
  const active = rows.filter((row) => row.is_active === 1)
  const keptEntries = new Map(kept.pack.manifests.map((manifest) => [manifest.id, manifest.entries]))
  if (!keptActive || active.length !== 1 || active[0]!.id !== keptActive.id) return null
  if (rows.some((row) => !keptEntries.has(row.id))) return null

  const activeEntries = await manifestEntries(driver, keptActive.id)
  const manifests: PackManifest[] = rows.map((row) => ({
    id: row.id,
    name: row.name,
    is_active: row.is_active === 1,
    save_counter: row.save_counter,
    created_at: row.created_at,
    entries: row.id === keptActive.id ? activeEntries : keptEntries.get(row.id)!,
  }))

  const blockIds = namedBlocks(manifests)
  const keptBlocks = new Set(namedBlocks(kept.pack.manifests))
  const wasActive = new Set(keptActive.entries.map((entry) => entry.block_id))
  const isActive = new Set(activeEntries.map((entry) => entry.block_id))
  const changed = new Set(blockIds.filter((blockId) =>
    touched.has(blockId) || !keptBlocks.has(blockId) || (wasActive.has(blockId) && !isActive.has(blockId))))
  const named = new Set(blockIds)

  const revisions = byBlock(changed.size === 0 ? [] : await readRevisions(driver, [...changed]))
  for (const [blockId, own] of byBlock(kept.pack.revisions)) {
    if (named.has(blockId) && !changed.has(blockId)) revisions.set(blockId, own)
  }

  const readPasses = changed.size === 0 ? [] : await driver.all<PackPass & { row: number }>(
    `SELECT rowid AS row, id, block_id, rev_no, pass_type, agent, notes, created_at FROM passes WHERE block_id IN (${IDS})`,
    [idList(changed)])
  const passOrder = new Map<string, number>()
  const passes: PackPass[] = []
  for (const pass of kept.pack.passes) {
    if (!named.has(pass.block_id) || changed.has(pass.block_id)) continue
    passes.push(pass)
    passOrder.set(pass.id, kept.passOrder.get(pass.id)!)
  }
  for (const { row, ...pass } of readPasses) {
    passes.push(pass)
    passOrder.set(pass.id, row)
  }
  passes.sort((a, b) => a.created_at - b.created_at || passOrder.get(a.id)! - passOrder.get(b.id)!)

  return {
    pack: { ...kept.pack, manifests, revisions: blockIds.flatMap((blockId) => revisions.get(blockId) ?? []), passes, plan },
    passOrder,
  }
}

/** The blocks the manifests name, each once, in the order `readChapterPack` lists their revisions. */
function namedBlocks(manifests: readonly PackManifest[]): string[] {
  return [...new Set(manifests.flatMap((manifest) => manifest.entries.map((entry) => entry.block_id)))]
}

function byBlock(revisions: readonly PackRevision[]): Map<string, PackRevision[]> {
  const blocks = new Map<string, PackRevision[]>()
  for (const revision of revisions) {
    const own = blocks.get(revision.block_id)
    if (own) own.push(revision)
    else blocks.set(revision.block_id, [revision])
  }
  return blocks
}
