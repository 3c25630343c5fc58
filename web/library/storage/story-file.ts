// A story file's identity: the schema and format rows a new file gets, and the checks an existing one passes
// before anything in it changes.

import type { StoryDbDriver } from './driver'
import { SCHEMA_STATEMENTS, WOLD_FORMAT, WOLD_FORMAT_VERSION } from './schema'

/** Schema, identity rows and the story row, all or nothing. */
export async function createStoryFile(driver: StoryDbDriver, { title, now }: { title: string, now: number }): Promise<void> {
  await driver.transaction(async () => {
    for (const statement of SCHEMA_STATEMENTS) await driver.run(statement)
    await driver.run('INSERT INTO meta (key, value) VALUES (?, ?)', ['format', WOLD_FORMAT])
    await driver.run('INSERT INTO meta (key, value) VALUES (?, ?)', ['format_version', String(WOLD_FORMAT_VERSION)])
    await driver.run(`INSERT INTO story (id, title, phase, created_at, updated_at) VALUES (1, ?, 'drafting', ?, ?)`,
      [title, now, now])
  })
}

/** Told when another program holds the story file locked: the file is fine, only busy for now. */
export const STORY_FILE_BUSY = 'This story file is busy: another program is using it (database is locked)'

/** SQLite's busy and locked errors, as the host passes them on (a plain string) or a driver throws them. */
export function isBusyError(error: unknown): boolean {
  const message = typeof error === 'string' ? error : (error as { message?: unknown } | null)?.message
  return typeof message === 'string' && /database (?:table )?is locked|SQLITE_BUSY/.test(message)
}

/** Refuses foreign files and newer versions, then brings an older file's tables up to date. */
export async function checkStoryFile(driver: StoryDbDriver): Promise<void> {
  let meta: { key: string, value: string }[]
  try {
    meta = await driver.all('SELECT key, value FROM meta')
  } catch (error) {
    if (isBusyError(error)) throw new Error(STORY_FILE_BUSY, { cause: error })
    throw new Error('Not a .wold file (no meta table)')
  }
  const value = (key: string) => meta.find((row) => row.key === key)?.value
  if (value('format') !== WOLD_FORMAT) throw new Error('Not a .wold file')
  const version = value('format_version')
  if (Number(version) > WOLD_FORMAT_VERSION) {
    throw new Error(`This .wold file is version ${version}, newer than this app supports (${WOLD_FORMAT_VERSION})`)
  }
  const columns = await driver.all<{ name: string }>('PRAGMA table_info(chapters)')
  if (!columns.some((column) => column.name === 'deleted_at')) {
    await driver.run('ALTER TABLE chapters ADD COLUMN deleted_at INTEGER')
  }
}

/** Whether the database holds nothing yet (a story file whose creation failed part-way). */
export async function isEmptyDatabase(driver: StoryDbDriver): Promise<boolean> {
  const [row] = await driver.all<{ count: number }>('SELECT COUNT(*) AS count FROM sqlite_master')
  return row?.count === 0
}
