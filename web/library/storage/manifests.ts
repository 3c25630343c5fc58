// Manifests: a chapter's named block orders, one of them active. Their entries, the save counter that guards
// them, and the inactive copies a writer keeps beside the active one.

import type { StoryDbDriver } from './driver'
import { dropUnreferencedBlocks, settleBlocks } from './blocks'
import { ENTRIES, entryList, type ManifestEntry, type PositionedEntry } from './sql-lists'
import { touch } from './story-row'

export interface ManifestHead {
  id: string
  name: string
  save_counter: number
}

export interface ManifestRow extends ManifestHead {
  chapter_id: string
  is_active: boolean
  created_at: number
}

export async function activeManifest(driver: StoryDbDriver, chapterId: string): Promise<ManifestHead> {
  const [manifest] = await driver.all<ManifestHead>(
    'SELECT id, name, save_counter FROM manifests WHERE chapter_id = ? AND is_active = 1', [chapterId])
  if (!manifest) throw new Error(`No active manifest for chapter ${chapterId}`)
  return manifest
}

/** A manifest's entries in position order. */
export async function manifestEntries(driver: StoryDbDriver, manifestId: string): Promise<ManifestEntry[]> {
  return (await positionedEntries(driver, manifestId)).map(({ block_id, rev_no }) => ({ block_id, rev_no }))
}

/**
 * A manifest's entries in position order. They travel as one JSON text rather than one row object each:
 * a long chapter's entries cross the host bridge several times faster that way.
 */
export async function positionedEntries(driver: StoryDbDriver, manifestId: string): Promise<PositionedEntry[]> {
  const [row] = await driver.all<{ entries: string }>(
    `SELECT json_group_array(json_array(position, block_id, rev_no)) AS entries FROM manifest_blocks
      WHERE manifest_id = ?`, [manifestId])
  const entries = JSON.parse(row?.entries ?? '[]') as [number, string, number][]
  return entries.map(([position, block_id, rev_no]) => ({ position, block_id, rev_no })).sort((a, b) => a.position - b.position)
}

/** The revision the manifest shows of a block, if it shows the block. */
export async function shownRevision(driver: StoryDbDriver, manifestId: string, blockId: string): Promise<number | undefined> {
  const [row] = await driver.all<{ rev_no: number }>(
    'SELECT rev_no FROM manifest_blocks WHERE manifest_id = ? AND block_id = ?', [manifestId, blockId])
  return row?.rev_no
}

/** Counts a save of the manifest; returns its new counter. */
export async function countSave(driver: StoryDbDriver, manifest: ManifestHead, now: number): Promise<number> {
  const counter = manifest.save_counter + 1
  await driver.run('UPDATE manifests SET save_counter = ? WHERE id = ?', [counter, manifest.id])
  await touch(driver, now)
  return counter
}

/**
 * Makes the manifest hold `next` at positions 0, 1, 2 …, writing only what differs from `stored`: entries
 * before the first block that changed place get their new revision where it changed, and everything from
 * that place on is rewritten. Most saves change text only, or add text at the end of the chapter.
 */
export async function updateEntries(
  driver: StoryDbDriver, manifestId: string, stored: readonly PositionedEntry[], next: readonly ManifestEntry[],
): Promise<void> {
  let firstMoved = 0
  while (firstMoved < Math.min(stored.length, next.length) && stored[firstMoved]!.block_id === next[firstMoved]!.block_id) {
    firstMoved++
  }
  for (let position = 0; position < firstMoved; position++) {
    if (next[position]!.rev_no === stored[position]!.rev_no) continue
    await driver.run('UPDATE manifest_blocks SET rev_no = ? WHERE manifest_id = ? AND position = ?',
      [next[position]!.rev_no, manifestId, position])
  }
  if (firstMoved === stored.length && firstMoved === next.length) return
  await driver.run('DELETE FROM manifest_blocks WHERE manifest_id = ? AND position >= ?', [manifestId, firstMoved])
  await insertEntries(driver, manifestId, next.slice(firstMoved), firstMoved)
}

/** Replaces a manifest's entries with the given ones at positions 0, 1, 2 …. */
export async function writeEntries(driver: StoryDbDriver, manifestId: string, entries: readonly ManifestEntry[]): Promise<void> {
  await driver.run('DELETE FROM manifest_blocks WHERE manifest_id = ?', [manifestId])
  await insertEntries(driver, manifestId, entries, 0)
}

/** Inserts entries at positions from `first` on, in one statement. */
async function insertEntries(driver: StoryDbDriver, manifestId: string, entries: readonly ManifestEntry[], first: number): Promise<void> {
  if (entries.length === 0) return
  await driver.run(
    `INSERT INTO manifest_blocks (manifest_id, position, block_id, rev_no)
      SELECT ?, ? + position, block_id, rev_no FROM (${ENTRIES})`, [manifestId, first, entryList(entries)])
}

/** Replaces a manifest's entries and counts it as a save. */
export async function rewriteManifest(driver: StoryDbDriver, manifestId: string, entries: readonly ManifestEntry[], now: number): Promise<void> {
  await writeEntries(driver, manifestId, entries)
  await driver.run('UPDATE manifests SET save_counter = save_counter + 1 WHERE id = ?', [manifestId])
  await touch(driver, now)
}

export async function listManifests(driver: StoryDbDriver, chapterId: string): Promise<ManifestRow[]> {
  const rows = await driver.all<Omit<ManifestRow, 'is_active'> & { is_active: number }>(
    `SELECT id, chapter_id, name, is_active, save_counter, created_at FROM manifests WHERE chapter_id = ?
      ORDER BY created_at, rowid`, [chapterId])
  return rows.map((row) => ({ ...row, is_active: row.is_active === 1 }))
}

/** Copies the active manifest into a new inactive one, settling its blocks so both keep their text. */
export function forkManifest(driver: StoryDbDriver, chapterId: string, name: string, now: number): Promise<string> {
  const manifestId = crypto.randomUUID()
  return driver.transaction(async () => {
    const active = await activeManifest(driver, chapterId)
    const entries = await manifestEntries(driver, active.id)
    await settleBlocks(driver, entries.map((entry) => entry.block_id))
    await driver.run(
      `INSERT INTO manifests (id, chapter_id, name, is_active, save_counter, created_at) VALUES (?, ?, ?, 0, 0, ?)`,
      [manifestId, chapterId, name, now])
    await writeEntries(driver, manifestId, entries)
    await touch(driver, now)
    return manifestId
  })
}

export async function switchManifest(driver: StoryDbDriver, chapterId: string, manifestId: string, now: number): Promise<void> {
  await driver.transaction(async () => {
    const [found] = await driver.all('SELECT 1 AS found FROM manifests WHERE id = ? AND chapter_id = ?',
      [manifestId, chapterId])
    if (!found) throw new Error('switchManifest: no such manifest in chapter')
    await driver.run('UPDATE manifests SET is_active = (id = ?) WHERE chapter_id = ?', [manifestId, chapterId])
    await driver.run('UPDATE chapters SET active_manifest_id = ? WHERE id = ?', [manifestId, chapterId])
    await touch(driver, now)
  })
}

export async function renameManifest(driver: StoryDbDriver, manifestId: string, name: string, now: number): Promise<void> {
  await driver.run('UPDATE manifests SET name = ? WHERE id = ?', [name, manifestId])
  await touch(driver, now)
}

/** Deletes an inactive manifest and every block only it named. */
export async function deleteManifest(driver: StoryDbDriver, manifestId: string, now: number): Promise<void> {
  await driver.transaction(async () => {
    const [manifest] = await driver.all<{ is_active: number }>(
      'SELECT is_active FROM manifests WHERE id = ?', [manifestId])
    if (!manifest) throw new Error('deleteManifest: no such manifest')
    if (manifest.is_active === 1) throw new Error('Cannot delete the active manifest')
    const entries = await manifestEntries(driver, manifestId)
    await driver.run('DELETE FROM manifest_blocks WHERE manifest_id = ?', [manifestId])
    await driver.run('DELETE FROM manifests WHERE id = ?', [manifestId])
    await dropUnreferencedBlocks(driver, entries.map((entry) => entry.block_id))
    await touch(driver, now)
  })
}
