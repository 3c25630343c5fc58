// Chapter packs and story packs read out of, and written into, a story database. Shared by the story-file
// conversion, export and import of device-only stories and the pack working store of account stories.

import {
  CHAPTER_PACK_FORMAT, PACK_VERSION, STORY_PACK_FORMAT, packHead,
  type BlockRef, type BundleChapter, type ChapterPack, type PackManifest, type PackPass, type PackRevision,
  type PackCut, type StoryPack,
} from '@library/model'
import type { StoryDbDriver } from './driver'
import { planText } from './chapter-plan'
import type { CutRecord } from './cuts'
import { IDS } from './sql-lists'

interface StoredRevision {
  block_id: string
  rev_no: number
  content: string
  created_in_phase: string
  created_at: number
  last_edited_at: number
  settled_at: number | null
  word_count: number
}

/** Every manifest of the chapter with its entries, and every revision and pass of every block they name. */
export async function readChapterPack(driver: StoryDbDriver, chapterId: string, plan: string | null): Promise<ChapterPack> {
  const manifests = await readChapterManifests(driver, chapterId)
  const blockIds = distinctBlockIds(manifests.flatMap((manifest) => manifest.entries))
  const revisions = await readRevisions(driver, blockIds)
  const passes = await readPasses(driver, blockIds)
  return { format: CHAPTER_PACK_FORMAT, version: PACK_VERSION, manifests, revisions, passes, plan }
}

/** Every pass of the blocks, in time order (within one time, in the order they were stored). */
export async function readPasses(driver: StoryDbDriver, blockIds: readonly string[]): Promise<PackPass[]> {
  if (blockIds.length === 0) return []
  return driver.all<PackPass>(
    `SELECT id, block_id, rev_no, pass_type, agent, notes, created_at FROM passes
      WHERE block_id IN (${IDS}) ORDER BY created_at, rowid`, [JSON.stringify(blockIds)])
}

/** Every manifest of the chapter with its entries, as a chapter pack lists them. */
export async function readChapterManifests(driver: StoryDbDriver, chapterId: string): Promise<PackManifest[]> {
  const manifestRows = await driver.all<{ id: string, name: string, is_active: number, save_counter: number, created_at: number }>(
    `SELECT id, name, is_active, save_counter, created_at FROM manifests WHERE chapter_id = ?
      ORDER BY created_at, rowid`, [chapterId])
  // One JSON text rather than a row object per entry: a long chapter's entries are thousands. An aggregate promises
  // no order: the positions give it.
  const [entryRow] = await driver.all<{ entries: string }>(
    `SELECT json_group_array(json_array(manifest_id, position, block_id, rev_no)) AS entries FROM manifest_blocks
      WHERE manifest_id IN (SELECT id FROM manifests WHERE chapter_id = ?)`, [chapterId])
  const entries = new Map<string, [number, BlockRef][]>()
  for (const [manifestId, position, block_id, rev_no] of JSON.parse(entryRow?.entries ?? '[]') as [string, number, string, number][]) {
    const own = entries.get(manifestId) ?? []
    own.push([position, { block_id, rev_no }])
    entries.set(manifestId, own)
  }
  return manifestRows.map((row) => ({
    id: row.id,
    name: row.name,
    is_active: row.is_active === 1,
    save_counter: row.save_counter,
    created_at: row.created_at,
    entries: (entries.get(row.id) ?? []).sort((a, b) => a[0] - b[0]).map(([, entry]) => entry),
  }))
}

/** The cut bin as a story pack: the cuts as given and every revision of every block they name. */
export async function readStoryPack(driver: StoryDbDriver, cuts: readonly CutRecord[], counter: number): Promise<StoryPack> {
  const revisions = await readRevisions(driver, distinctBlockIds(cuts.flatMap((cut) => cut.blocks)))
  return {
    format: STORY_PACK_FORMAT,
    version: PACK_VERSION,
    counter,
    cuts: cuts.map((cut) => ({ ...cut, note: cut.note as PackCut['note'] })),
    revisions,
  }
}

/** Block rows (created when their earliest revision was) and revisions; rows already present are kept. */
export async function writeRevisions(driver: StoryDbDriver, revisions: readonly PackRevision[]): Promise<void> {
  if (revisions.length === 0) return
  const createdAt = new Map<string, number>()
  for (const revision of revisions) {
    const earliest = createdAt.get(revision.block_id)
    if (earliest === undefined || revision.created_at < earliest) createdAt.set(revision.block_id, revision.created_at)
  }
  await driver.run(
    `INSERT INTO blocks (id, created_at)
      SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') FROM json_each(?) WHERE true
      ON CONFLICT DO NOTHING`, [JSON.stringify([...createdAt])])
  await driver.run(
    `INSERT INTO revisions (block_id, rev_no, content, created_in_phase, created_at, last_edited_at, settled_at, word_count)
      SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]'),
        json_extract(value, '$[3]'), json_extract(value, '$[4]'), json_extract(value, '$[5]'),
        json_extract(value, '$[6]'), json_extract(value, '$[7]') FROM json_each(?) WHERE true
      ON CONFLICT DO NOTHING`,
    [JSON.stringify(revisions.map((revision) => [
      revision.block_id, revision.rev_no, JSON.stringify(revision.content), revision.created_in_phase,
      revision.created_at, revision.last_edited_at, revision.settled_at, revision.word_count,
    ]))])
}

/** Passes as they are; `skipExisting` keeps a pass whose id is already stored instead of failing. */
export async function writePasses(driver: StoryDbDriver, passes: readonly PackPass[], { skipExisting = false } = {}): Promise<void> {
  if (passes.length === 0) return
  await driver.run(
    `INSERT INTO passes (id, block_id, rev_no, pass_type, agent, notes, created_at)
      SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]'),
        json_extract(value, '$[3]'), json_extract(value, '$[4]'), json_extract(value, '$[5]'),
        json_extract(value, '$[6]') FROM json_each(?) WHERE true
      ${skipExisting ? 'ON CONFLICT DO NOTHING' : ''}`,
    [JSON.stringify(passes.map((pass) => [
      pass.id, pass.block_id, pass.rev_no, pass.pass_type, pass.agent, pass.notes ?? null, pass.created_at,
    ]))])
}

/** Every manifest of a pack with its entries at positions 0, 1, 2 …; ids that exist already fail. */
export async function writeManifests(driver: StoryDbDriver, chapterId: string, manifests: readonly PackManifest[]): Promise<void> {
  for (const manifest of manifests) {
    await driver.run(
      `INSERT INTO manifests (id, chapter_id, name, is_active, save_counter, created_at) VALUES (?, ?, ?, ?, ?, ?)`,
      [manifest.id, chapterId, manifest.name, manifest.is_active ? 1 : 0, manifest.save_counter, manifest.created_at])
    await writeEntries(driver, 'manifest_blocks', 'manifest_id', manifest.id, manifest.entries)
  }
}

/** A bundle chapter as a new chapter row at the given position, with its whole history. */
export async function writeBundleChapter(
  driver: StoryDbDriver, chapterId: string, chapter: BundleChapter, position: number,
): Promise<void> {
  const { manifestId } = packHead(chapter.pack)
  await driver.run(
    `INSERT INTO chapters (id, kind, title, position, active_manifest_id, plan, deleted_at)
      VALUES (?, ?, ?, ?, ?, ?, NULL)`,
    [chapterId, chapter.kind, chapter.title, position, manifestId, planText(chapter)])
  await writeManifests(driver, chapterId, chapter.pack.manifests)
  await writeRevisions(driver, chapter.pack.revisions)
  await writePasses(driver, chapter.pack.passes)
}

/** The pack's revisions, then each cut as it is with its blocks; cut ids that exist already fail. */
export async function writeStoryPack(driver: StoryDbDriver, pack: StoryPack): Promise<void> {
  await writeRevisions(driver, pack.revisions)
  for (const cut of pack.cuts) {
    await driver.run(
      `INSERT INTO cuts (id, source_chapter_id, source_title, source_manifest_name, position, prev_block_id,
        next_block_id, note, cut_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      [cut.id, cut.source_chapter_id, cut.source_title, cut.source_manifest_name, cut.position, cut.prev_block_id,
        cut.next_block_id, cut.note === null || cut.note === undefined ? null : JSON.stringify(cut.note), cut.cut_at])
    await writeEntries(driver, 'cut_blocks', 'cut_id', cut.id, cut.blocks)
  }
}

async function writeEntries(
  driver: StoryDbDriver, table: 'manifest_blocks' | 'cut_blocks', owner: 'manifest_id' | 'cut_id', ownerId: string,
  entries: readonly BlockRef[],
): Promise<void> {
  if (entries.length === 0) return
  await driver.run(
    `INSERT INTO ${table} (${owner}, position, block_id, rev_no)
      SELECT ?, CAST(key AS INTEGER), json_extract(value, '$[0]'), json_extract(value, '$[1]') FROM json_each(?)`,
    [ownerId, JSON.stringify(entries.map((entry) => [entry.block_id, entry.rev_no]))])
}

/** Every revision of the blocks, block by block in the order given, each block's by number. */
export async function readRevisions(driver: StoryDbDriver, blockIds: readonly string[]): Promise<PackRevision[]> {
  if (blockIds.length === 0) return []
  const rows = await driver.all<StoredRevision>(
    `SELECT r.block_id, r.rev_no, r.content, r.created_in_phase, r.created_at, r.last_edited_at, r.settled_at,
      r.word_count FROM revisions r JOIN json_each(?) ids ON ids.value = r.block_id ORDER BY ids.key, r.rev_no`,
    [JSON.stringify(blockIds)])
  return rows.map((row) => ({ ...row, content: JSON.parse(row.content) as PackRevision['content'] }))
}

function distinctBlockIds(entries: readonly BlockRef[]): string[] {
  return [...new Set(entries.map((entry) => entry.block_id))]
}
