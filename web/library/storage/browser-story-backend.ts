// Guest stories in a browser: each story's whole database as base64 text under "iw-wolds:<id>", worked on
// in memory and written back after every change.

import type { Database, SqlJsStatic } from 'sql.js'
import type { OpenStoryDb, StoryBackend } from './backend'
import { listInOrder, orderIds } from './backend'
import { base64ToBytes, bytesToBase64 } from '@library/model'
import type { Row, SqlParam, StoryDbDriver } from './driver'
import { loadSqlJs } from './sql-js-loader'
import { enforceForeignKeys, queryRows, runStatement } from './sql-js-driver'

/** A key-value string store such as the page's local storage. */
export interface KeyValueStore {
  getItem(key: string): string | null
  setItem(key: string, value: string): void
  removeItem(key: string): void
  /** Every key of the store, when the store can list them. */
  keys?(): string[]
}

export function localStorageStore(storage: Storage): KeyValueStore {
  return {
    getItem: (key) => storage.getItem(key),
    setItem: (key, value) => storage.setItem(key, value),
    removeItem: (key) => storage.removeItem(key),
    keys: () => Array.from({ length: storage.length }, (_, i) => storage.key(i)).filter((key) => key !== null),
  }
}

/** A write the browser's storage refused for lack of room (its quota), told apart so the page can say so. */
export class StorageFullError extends Error {
  constructor(storedChars: number) {
    super(`The browser's storage has no room for this story (${(storedChars / 1e6).toFixed(1)} million characters): `
      + 'the change is not stored.')
    this.name = 'StorageFullError'
  }
}

/** Browsers name their quota error "QuotaExceededError" (older Firefox: "NS_ERROR_DOM_QUOTA_REACHED"). */
function isQuotaError(error: unknown): boolean {
  return error instanceof DOMException && (error.name === 'QuotaExceededError' || error.name === 'NS_ERROR_DOM_QUOTA_REACHED')
}

const KEY_PREFIX = 'iw-wolds:'
const INDEX_KEY = `${KEY_PREFIX}index`

const databaseKey = (id: string) => KEY_PREFIX + id

export class BrowserStoryBackend implements StoryBackend {
  constructor(private readonly store: KeyValueStore, private readonly loadEngine: () => Promise<SqlJsStatic> = loadSqlJs) {}

  async open(id: string): Promise<OpenStoryDb> {
    const driver = new BrowserDbDriver(await this.loadEngine(), this.store, databaseKey(id))
    return { driver, close: async () => driver.close() }
  }

  async commit(id: string): Promise<void> {
    const index = this.readIndex()
    if (!index.includes(id)) this.writeIndex([...index, id])
  }

  /** Stray database keys join the index, which also drops index ids that lost their database. */
  async list(): Promise<string[]> {
    const kept = this.readIndex().filter((id) => this.store.getItem(databaseKey(id)) !== null)
    if (!this.store.keys) return kept
    const stored = this.store.keys()
      .filter((key) => key.startsWith(KEY_PREFIX) && key !== INDEX_KEY)
      .map((key) => key.slice(KEY_PREFIX.length))
    const ids = listInOrder(kept, stored)
    if (ids.length > kept.length) this.writeIndex(ids)
    return ids
  }

  async remove(id: string): Promise<void> {
    this.store.removeItem(databaseKey(id))
    this.writeIndex(this.readIndex().filter((other) => other !== id))
  }

  /** A missing, unparsable or non-array index counts as empty. */
  private readIndex(): string[] {
    const text = this.store.getItem(INDEX_KEY)
    if (text === null) return []
    try {
      return orderIds(JSON.parse(text))
    } catch {
      return []
    }
  }

  private writeIndex(ids: string[]): void {
    this.store.setItem(INDEX_KEY, JSON.stringify(ids))
  }
}

/**
 * Works on the database in memory and writes the whole file back after every write outside a transaction
 * and after every COMMIT; reads and rolled-back transactions leave the stored copy alone.
 */
class BrowserDbDriver implements StoryDbDriver {
  private database: Database
  private inTransaction = false

  constructor(private readonly engine: SqlJsStatic, private readonly store: KeyValueStore, private readonly key: string) {
    this.database = this.loadStored()
  }

  async run(sql: string, params: readonly SqlParam[] = []): Promise<number> {
    const changed = runStatement(this.database, sql, params)
    if (!this.inTransaction) this.writeBack()
    return changed
  }

  async all<T extends object = Row>(sql: string, params: readonly SqlParam[] = []): Promise<T[]> {
    return queryRows<T>(this.database, sql, params)
  }

  async transaction<T>(fn: () => Promise<T>): Promise<T> {
    runStatement(this.database, 'BEGIN', [])
    this.inTransaction = true
    let result: T
    try {
      result = await fn()
      runStatement(this.database, 'COMMIT', [])
    } catch (failure) {
      this.inTransaction = false
      runStatement(this.database, 'ROLLBACK', [])
      throw failure
    }
    this.inTransaction = false
    this.writeBack()
    return result
  }

  async vacuum(): Promise<void> {
    runStatement(this.database, 'VACUUM', [])
    if (!this.inTransaction) this.writeBack()
  }

  close(): void {
    this.database.close()
  }

  /** The stored copy, or a new empty database; nothing is stored until the first write. */
  private loadStored(): Database {
    const stored = this.store.getItem(this.key)
    const database = stored === null ? new this.engine.Database() : new this.engine.Database(base64ToBytes(stored))
    enforceForeignKeys(database)
    return database
  }

  /**
   * A failed write (a full quota: `StorageFullError`) fails the operation, and the database in memory goes back to
   * the stored copy so that what the page works on never differs from what a reload would find.
   */
  private writeBack(): void {
    const stored = bytesToBase64(this.database.export())
    try {
      this.store.setItem(this.key, stored)
    } catch (failure) {
      this.database.close()
      this.database = this.loadStored()
      throw isQuotaError(failure) ? new StorageFullError(stored.length) : failure
    }
  }
}
