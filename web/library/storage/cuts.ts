// The cut bin: runs of blocks taken out of a chapter that are worth keeping, each with where it sat, so it
// can be put back.

import type { StoryDbDriver } from './driver'
import { dropUnreferencedBlocks, entriesWithSubstance, settleBlocks } from './blocks'
import { chapterTitle } from './chapters'
import { activeManifest, manifestEntries, positionedEntries, rewriteManifest } from './manifests'
import { ENTRIES, entryList, type ManifestEntry, type PositionedEntry } from './sql-lists'
import { touch } from './story-row'

export interface CutOptions {
  chapterId: string | null
  chapterTitle: string
  manifestName: string
  position: number
  prevBlockId: string | null
  nextBlockId: string | null
  note: unknown
  now: number
}

export interface CutRecord {
  id: string
  source_chapter_id: string | null
  source_title: string
  source_manifest_name: string
  position: number
  prev_block_id: string | null
  next_block_id: string | null
  note: unknown
  cut_at: number
  blocks: ManifestEntry[]
}

export async function listCuts(driver: StoryDbDriver): Promise<CutRecord[]> {
  const cuts = await driver.all<Omit<CutRecord, 'blocks' | 'note'> & { note: string | null }>(
    `SELECT id, source_chapter_id, source_title, source_manifest_name, position, prev_block_id, next_block_id,
      note, cut_at FROM cuts ORDER BY cut_at, rowid`)
  const entries = await driver.all<ManifestEntry & { cut_id: string }>(
    'SELECT cut_id, block_id, rev_no FROM cut_blocks ORDER BY cut_id, position')
  const blocksByCut = new Map<string, ManifestEntry[]>()
  for (const { cut_id, block_id, rev_no } of entries) {
    if (!blocksByCut.has(cut_id)) blocksByCut.set(cut_id, [])
    blocksByCut.get(cut_id)!.push({ block_id, rev_no })
  }
  return cuts.map((cut) => ({
    ...cut,
    note: cut.note === null ? null : JSON.parse(cut.note) as unknown,
    blocks: blocksByCut.get(cut.id) ?? [],
  }))
}

/** Keeps entries in the cut bin as one cut, settling their blocks. A step of a caller's transaction. */
export async function insertCut(driver: StoryDbDriver, entries: readonly ManifestEntry[], options: CutOptions): Promise<string> {
  const cutId = crypto.randomUUID()
  await settleBlocks(driver, entries.map((entry) => entry.block_id))
  await driver.run(
    `INSERT INTO cuts (id, source_chapter_id, source_title, source_manifest_name, position, prev_block_id,
      next_block_id, note, cut_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    [cutId, options.chapterId, options.chapterTitle, options.manifestName, options.position, options.prevBlockId,
      options.nextBlockId, options.note === null || options.note === undefined ? null : JSON.stringify(options.note),
      options.now])
  await driver.run(
    `INSERT INTO cut_blocks (cut_id, position, block_id, rev_no) SELECT ?, position, block_id, rev_no FROM (${ENTRIES})`,
    [cutId, entryList(entries)])
  return cutId
}

/**
 * Runs of removed entries with substance become cuts; returns the blocks of the other runs, which the
 * caller drops once the manifest no longer names them.
 */
export async function cutRemovedRuns(
  driver: StoryDbDriver, removed: readonly PositionedEntry[], stored: readonly PositionedEntry[],
  source: { chapterId: string, chapterTitle: string, manifestName: string, now: number },
): Promise<string[]> {
  if (removed.length === 0) return []
  const substantial = new Set((await entriesWithSubstance(driver, removed)).map((entry) => entry.block_id))
  const forgotten: string[] = []
  for (const run of consecutiveRuns(removed)) {
    if (run.some((entry) => substantial.has(entry.block_id))) {
      await insertCut(driver, run, { ...source, ...neighbours(run, stored), note: null })
    } else {
      forgotten.push(...run.map((entry) => entry.block_id))
    }
  }
  return forgotten
}

/** Moves the given blocks of the active manifest to the bin, one cut per run of neighbours. */
export function cutBlocks(
  driver: StoryDbDriver, chapterId: string, blockIds: readonly string[], { note, now }: { note: unknown, now: number },
): Promise<string[]> {
  return driver.transaction(async () => {
    const manifest = await activeManifest(driver, chapterId)
    const stored = await positionedEntries(driver, manifest.id)
    const cut = new Set(blockIds)
    for (const id of cut) {
      if (!stored.some((entry) => entry.block_id === id)) throw new Error('cutBlocks: block not in chapter')
    }
    const title = await chapterTitle(driver, chapterId)
    const cutIds: string[] = []
    for (const run of consecutiveRuns(stored.filter((entry) => cut.has(entry.block_id)))) {
      cutIds.push(await insertCut(driver, run, {
        ...neighbours(run, stored), chapterId, chapterTitle: title, manifestName: manifest.name, note, now,
      }))
    }
    await rewriteManifest(driver, manifest.id, stored.filter((entry) => !cut.has(entry.block_id)), now)
    return cutIds
  })
}

/** Puts a cut's blocks back into a chapter's active manifest at the given place and empties the cut. */
export async function restoreCut(driver: StoryDbDriver, cutId: string, chapterId: string, position: number, now: number): Promise<void> {
  await driver.transaction(async () => {
    const restored = await cutEntries(driver, cutId)
    const manifest = await activeManifest(driver, chapterId)
    const entries = await manifestEntries(driver, manifest.id)
    const place = Math.min(Math.max(Math.trunc(position) || 0, 0), entries.length)
    entries.splice(place, 0, ...restored)
    await driver.run('DELETE FROM cut_blocks WHERE cut_id = ?', [cutId])
    await driver.run('DELETE FROM cuts WHERE id = ?', [cutId])
    await rewriteManifest(driver, manifest.id, entries, now)
  })
}

/** Empties a cut for good, with every block of it that nothing else names. */
export async function deleteCut(driver: StoryDbDriver, cutId: string, now: number): Promise<void> {
  await driver.transaction(async () => {
    const entries = await cutEntries(driver, cutId)
    await driver.run('DELETE FROM cut_blocks WHERE cut_id = ?', [cutId])
    await driver.run('DELETE FROM cuts WHERE id = ?', [cutId])
    await dropUnreferencedBlocks(driver, entries.map((entry) => entry.block_id))
    await touch(driver, now)
  })
}

async function cutEntries(driver: StoryDbDriver, cutId: string): Promise<ManifestEntry[]> {
  const [cut] = await driver.all('SELECT 1 AS found FROM cuts WHERE id = ?', [cutId])
  if (!cut) throw new Error(`Cut not found: ${cutId}`)
  return driver.all<ManifestEntry>(
    'SELECT block_id, rev_no FROM cut_blocks WHERE cut_id = ? ORDER BY position', [cutId])
}

/** Splits entries (in position order) into runs of consecutive positions. */
function consecutiveRuns<T extends PositionedEntry>(entries: readonly T[]): T[][] {
  const runs: T[][] = []
  for (const entry of entries) {
    const run = runs.at(-1)
    if (run && run.at(-1)!.position + 1 === entry.position) run.push(entry)
    else runs.push([entry])
  }
  return runs
}

/** Where a run sat: its first position and the blocks just before and after it. */
function neighbours(run: readonly PositionedEntry[], stored: readonly PositionedEntry[]) {
  const first = run[0]!.position
  const last = run.at(-1)!.position
  return {
    position: first,
    prevBlockId: stored.find((entry) => entry.position === first - 1)?.block_id ?? null,
    nextBlockId: stored.find((entry) => entry.position === last + 1)?.block_id ?? null,
  }
}
