// Proofreading passes: a mark on the revision a manifest shows, which settles the block.

import { agentText, type PassAgent } from '@library/model/passAgents'
import type { PackPass } from '@library/model/packs'
import type { StoryDbDriver } from './driver'
import { settleBlocks } from './blocks'
import { activeManifest, countSave, shownRevision } from './manifests'
import { touch } from './story-row'

export interface RecordPassOptions {
  passType: string
  agent: PassAgent
  notes?: string | null
  now: number
}

/** The chapter's new base after a pass change. */
export interface ManifestSave {
  manifestId: string
  counter: number
}

/** A stored pass: the same fields a chapter pack carries. */
export type PassRow = PackPass

/** Records a pass on the revision the active manifest shows; the pass settles the block. */
export function recordPass(
  driver: StoryDbDriver, chapterId: string, blockId: string, { passType, agent, notes, now }: RecordPassOptions,
): Promise<ManifestSave> {
  return driver.transaction(async () => {
    await settleBlocks(driver, [blockId])
    const manifest = await activeManifest(driver, chapterId)
    const revNo = await shownRevision(driver, manifest.id, blockId)
    if (revNo === undefined) throw new Error(`recordPass: block ${blockId} not in chapter ${chapterId}'s active manifest`)
    await driver.run(
      `INSERT INTO passes (id, block_id, rev_no, pass_type, agent, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)`,
      [crypto.randomUUID(), blockId, revNo, passType, agentText(agent), notes ?? null, now])
    const counter = await countSave(driver, manifest, now)
    return { manifestId: manifest.id, counter }
  })
}

/** Removes the passes of a type on the shown revision; the revision stays settled. */
export function removePass(
  driver: StoryDbDriver, chapterId: string, blockId: string, { passType, now }: { passType: string, now: number },
): Promise<ManifestSave & { everPassed: boolean }> {
  return driver.transaction(async () => {
    const manifest = await activeManifest(driver, chapterId)
    const revNo = await shownRevision(driver, manifest.id, blockId)
    if (revNo === undefined) throw new Error(`removePass: block ${blockId} not in chapter ${chapterId}'s active manifest`)
    await driver.run('DELETE FROM passes WHERE block_id = ? AND rev_no = ? AND pass_type = ?', [blockId, revNo, passType])
    const [row] = await driver.all<{ remaining: number }>(
      'SELECT COUNT(*) AS remaining FROM passes WHERE block_id = ? AND pass_type = ?', [blockId, passType])
    const counter = await countSave(driver, manifest, now)
    return { manifestId: manifest.id, counter, everPassed: (row?.remaining ?? 0) > 0 }
  })
}

export function listPasses(driver: StoryDbDriver, blockId: string): Promise<PassRow[]> {
  return driver.all<PassRow>(
    `SELECT id, block_id, rev_no, pass_type, agent, notes, created_at FROM passes WHERE block_id = ?
      ORDER BY created_at DESC`, [blockId])
}

/** Settles every unsettled revision of the story. */
export async function settleAll(driver: StoryDbDriver, now: number): Promise<void> {
  await driver.transaction(async () => {
    await driver.run('UPDATE revisions SET settled_at = last_edited_at WHERE settled_at IS NULL')
    await touch(driver, now)
  })
}
