// Story databases held by the in-browser SQLite engine: scratch databases in memory (story-file conversion,
// the pack working store) and, through the browser backend, guest stories.

import type { Database } from 'sql.js'
import { bindable, type Row, type SqlParam, type StoryDbDriver } from './driver'

/** Makes a fresh engine connection behave as the host's do: foreign keys enforced from the first statement. */
export function enforceForeignKeys(database: Database): void {
  database.run('PRAGMA foreign_keys = ON', [])
}

/**
 * Runs the first statement of `sql` (given an array, the engine never runs the rest of the text); answers the rows
 * it changed, as the driver's `run` does.
 */
export function runStatement(database: Database, sql: string, params: readonly SqlParam[]): number {
  database.run(sql, bindable(params))
  return database.getRowsModified()
}

export function queryRows<T extends object>(database: Database, sql: string, params: readonly SqlParam[]): T[] {
  const statement = database.prepare(sql)
  try {
    statement.bind(bindable(params))
    const rows: T[] = []
    while (statement.step()) rows.push(statement.getAsObject() as T)
    return rows
  } finally {
    statement.free()
  }
}

/** Driver over an open in-memory database; the engine is synchronous, so no queue is needed. */
export class SqlJsDriver implements StoryDbDriver {
  constructor(readonly database: Database) {
    enforceForeignKeys(database)
  }

  async run(sql: string, params: readonly SqlParam[] = []): Promise<number> {
    return runStatement(this.database, sql, params)
  }

  async all<T extends object = Row>(sql: string, params: readonly SqlParam[] = []): Promise<T[]> {
    return queryRows<T>(this.database, sql, params)
  }

  async transaction<T>(fn: () => Promise<T>): Promise<T> {
    runStatement(this.database, 'BEGIN', [])
    let result: T
    try {
      result = await fn()
      runStatement(this.database, 'COMMIT', [])
    } catch (failure) {
      runStatement(this.database, 'ROLLBACK', [])
      throw failure
    }
    return result
  }

  async vacuum(): Promise<void> {
    runStatement(this.database, 'VACUUM', [])
  }
}
