// A guest story's own dictionary: one JSON row of the meta table, saved against its own counter.

import type { DictionaryData, SealedEnvelope } from '@library/model'
import type { StoryDbDriver } from './driver'

export interface StoryDictionaryRow {
  name: string
  data: DictionaryData | SealedEnvelope
  save_counter: number
  created_at: number
  updated_at: number
}

/** The `dictionary` meta row: whether there is one, and its content when it parses as a row object. */
export async function readDictionaryRow(driver: StoryDbDriver): Promise<{ found: boolean, parsed: StoryDictionaryRow | null }> {
  const [row] = await driver.all<{ value: string }>(`SELECT value FROM meta WHERE key = 'dictionary'`)
  if (!row) return { found: false, parsed: null }
  try {
    const parsed = JSON.parse(row.value) as unknown
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) {
      return { found: true, parsed: parsed as StoryDictionaryRow }
    }
  } catch {
    // An unreadable row reads as none and is replaced by the next save.
  }
  return { found: true, parsed: null }
}

export async function writeDictionaryRow(driver: StoryDbDriver, row: StoryDictionaryRow): Promise<void> {
  await driver.run(
    `INSERT INTO meta (key, value) VALUES ('dictionary', ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value`,
    [JSON.stringify(row)])
}

export async function deleteDictionaryRow(driver: StoryDbDriver): Promise<void> {
  await driver.run(`DELETE FROM meta WHERE key = 'dictionary'`)
}
