// The one way every story database is reached: story files through the host, guest stories in browser
// storage, scratch databases in memory. The repository speaks only to this contract.

/** A value stored in or read from a story database. Story files never hold BLOBs. */
export type SqlValue = null | number | string

/** A bound parameter; `undefined` binds as NULL so an optional field never changes the statement's shape. */
export type SqlParam = SqlValue | undefined

export type Row = Record<string, SqlValue>

export interface StoryDbDriver {
  /**
   * Runs one statement that returns no rows. Answers the rows an INSERT, UPDATE or DELETE changed (SQLite's
   * changes()); after any other statement the number carries no meaning.
   */
  run(sql: string, params?: readonly SqlParam[]): Promise<number>
  /** Runs one query; rows are keyed by column name (key order carries no meaning). */
  all<T extends object = Row>(sql: string, params?: readonly SqlParam[]): Promise<T[]>
  /** BEGIN, then fn, then COMMIT; on failure ROLLBACK and rethrow. */
  transaction<T>(fn: () => Promise<T>): Promise<T>
  vacuum(): Promise<void>
}

/** Parameters as the engines take them: always an array (so only the first statement of a text runs), no undefined. */
export function bindable(params: readonly SqlParam[]): SqlValue[] {
  return params.map((value) => value ?? null)
}
