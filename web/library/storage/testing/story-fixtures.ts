// Small helpers for repository tests: fresh story databases on every driver under test, and saves
// written as the story page would make them.

import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { StoryDbDriver } from '../driver'
import { HostStoryBackend } from '../host-story-backend'
import { loadSqlJs } from '../sql-js-loader'
import { SqlJsDriver } from '../sql-js-driver'
import type { EditResult, StoryRepository } from '../story-repository'
import { nodeDesktopFiles } from './node-desktop-files'
import { startBridge, type WoldDbBridge } from './wold-db-bridge'

export interface DriverHarness {
  name: string
  start(): Promise<void>
  stop(): Promise<void>
  /** A new, empty database. */
  newDriver(): Promise<StoryDbDriver>
}

export const sqlJsHarness: DriverHarness = {
  name: 'sql.js',
  start: async () => {},
  stop: async () => {},
  newDriver: async () => new SqlJsDriver(new (await loadSqlJs()).Database()),
}

/** Story files in a temporary application-data folder, through the host commands and the desktop backend. */
export function hostHarness(): DriverHarness & { bridge(): WoldDbBridge, appData(): string } {
  let appData = ''
  let bridge: WoldDbBridge | undefined
  let backend: HostStoryBackend | undefined
  return {
    name: 'host commands',
    start: async () => {
      appData = await mkdtemp(join(tmpdir(), 'inkwold-stories-'))
      bridge = startBridge(join(appData, 'wolds'))
      backend = new HostStoryBackend(bridge.invoke, nodeDesktopFiles(appData))
    },
    stop: async () => {
      await bridge?.stop()
      if (appData) await rm(appData, { recursive: true, force: true })
    },
    newDriver: async () => (await backend!.open(crypto.randomUUID())).driver,
    bridge: () => bridge!,
    appData: () => appData,
  }
}

export const T0 = 1_700_000_000_000
export const MINUTE = 60_000

/** A stored block's content as the page would send it (a sealed envelope in real use). */
export const text = (words: string) => ({ format: 'inkwold-sealed', version: 1, data: words })

/**
 * Saves a chapter the way the page does: the new order, the given blocks as changed, on the current base.
 * `changed` maps block ids to their new text (or lists [id, text] pairs, to send one block twice).
 */
export async function save(
  repo: StoryRepository, chapterId: string, order: string[], changed: Record<string, string> | [string, string][],
  now: number,
): Promise<EditResult> {
  const head = await repo.activeManifest(chapterId)
  return repo.applyEdit(chapterId, {
    order,
    changed: (Array.isArray(changed) ? changed : Object.entries(changed)).map(([blockId, words]) => ({
      blockId, content: text(words), wordCount: words.split(' ').length,
    })),
    baseManifestId: head.id,
    baseCounter: head.save_counter,
    now,
  })
}

/** Every revision of the file as "block#rev" with its settle time, for asserting history. */
export async function revisions(driver: StoryDbDriver): Promise<{ key: string, settled_at: number | null }[]> {
  const rows = await driver.all<{ block_id: string, rev_no: number, settled_at: number | null }>(
    'SELECT block_id, rev_no, settled_at FROM revisions ORDER BY block_id, rev_no')
  return rows.map((row) => ({ key: `${row.block_id}#${row.rev_no}`, settled_at: row.settled_at }))
}

export async function count(driver: StoryDbDriver, table: string): Promise<number> {
  const [row] = await driver.all<{ n: number }>(`SELECT COUNT(*) AS n FROM ${table}`)
  return row!.n
}
