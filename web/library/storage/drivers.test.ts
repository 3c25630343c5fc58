import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { base64ToBytes, bytesToBase64 } from '@library/model'
import { BrowserStoryBackend } from './browser-story-backend'
import { HostDbDriver, type HostInvoke } from './host-db-driver'
import { createSqlJsLoader, loadSqlJs } from './sql-js-loader'
import { SqlJsDriver } from './sql-js-driver'
import { hostHarness, sqlJsHarness, type DriverHarness } from './testing/story-fixtures'

/** A host that records every command and lets a test hold a command open or make it fail. */
function fakeHost(fail: (sql: string) => string | undefined = () => undefined) {
  const log: string[] = []
  const invoke: HostInvoke = async (command, args) => {
    const { path, sql, params } = args as { path: string, sql: string, params: unknown[] }
    log.push(`${path}: ${sql}${params.length > 0 ? ' ' + JSON.stringify(params) : ''}`)
    const failure = fail(sql)
    if (failure !== undefined) throw failure
    return command === 'wold_db_query' ? [{ sql }] : 0
  }
  return { log, invoke }
}

function gate() {
  let open!: () => void
  const opened = new Promise<void>((resolve) => { open = resolve })
  return { open, opened }
}

describe('HostDbDriver', () => {
  it('rolls back a failed transaction and hands the caller its error', async () => {
    const host = fakeHost()
    const driver = new HostDbDriver(host.invoke, 'a.wold')
    await expect(driver.transaction(async () => {
      await driver.run('INSERT 1', [1, undefined])
      throw new Error('broken edit')
    })).rejects.toThrow('broken edit')
    expect(host.log).toEqual(['a.wold: BEGIN', 'a.wold: INSERT 1 [1,null]', 'a.wold: ROLLBACK'])
  })

  it('hands the caller the ROLLBACK error when that fails as well', async () => {
    const host = fakeHost((sql) => ({ COMMIT: 'disk I/O error', ROLLBACK: 'cannot rollback - no transaction is active' })[sql])
    const driver = new HostDbDriver(host.invoke, 'a.wold')
    await expect(driver.transaction(async () => 'done')).rejects.toBe('cannot rollback - no transaction is active')
  })

  it('holds a file\'s statements behind its transaction, not those of another file', async () => {
    const host = fakeHost()
    const a = new HostDbDriver(host.invoke, 'a.wold')
    const b = new HostDbDriver(host.invoke, 'b.wold')
    const { open, opened } = gate()
    const transaction = a.transaction(async () => {
      await a.run('INSERT inside')
      await opened
      return a.all('SELECT inside')
    })
    const queued = a.run('UPDATE after')
    await b.run('UPDATE elsewhere')
    expect(host.log).toContain('b.wold: UPDATE elsewhere')
    expect(host.log).not.toContain('a.wold: UPDATE after')
    open()
    expect(await transaction).toEqual([{ sql: 'SELECT inside' }])
    await queued
    expect(host.log.filter((line) => line.startsWith('a.wold'))).toEqual([
      'a.wold: BEGIN', 'a.wold: INSERT inside', 'a.wold: SELECT inside', 'a.wold: COMMIT', 'a.wold: UPDATE after'])
  })

  it('keeps the chain going after a failed statement', async () => {
    const host = fakeHost((sql) => (sql === 'BAD' ? 'near "BAD": syntax error' : undefined))
    const driver = new HostDbDriver(host.invoke, 'a.wold')
    const [bad, good] = await Promise.allSettled([driver.run('BAD'), driver.all('SELECT 1')])
    expect(bad).toEqual({ status: 'rejected', reason: 'near "BAD": syntax error' })
    expect(good).toEqual({ status: 'fulfilled', value: [{ sql: 'SELECT 1' }] })
  })
})

describe('SqlJsDriver', () => {
  async function scratch() {
    const driver = new SqlJsDriver(new (await loadSqlJs()).Database())
    await driver.run('CREATE TABLE parent (id TEXT PRIMARY KEY)')
    await driver.run('CREATE TABLE child (parent_id TEXT REFERENCES parent(id), note TEXT)')
    return driver
  }

  it('enforces foreign keys as the desktop does', async () => {
    const driver = await scratch()
    await expect(driver.run(`INSERT INTO child (parent_id) VALUES ('nobody')`)).rejects.toThrow(/FOREIGN KEY/)
  })

  it('runs only the first statement of a text and binds undefined as NULL', async () => {
    const driver = await scratch()
    await driver.run(`INSERT INTO parent (id) VALUES ('p'); DROP TABLE child`)
    await driver.run('INSERT INTO child (parent_id, note) VALUES (?, ?)', ['p', undefined])
    expect(await driver.all('SELECT parent_id, note FROM child')).toEqual([{ parent_id: 'p', note: null }])
  })

  it('rolls back a failed transaction', async () => {
    const driver = await scratch()
    await expect(driver.transaction(async () => {
      await driver.run(`INSERT INTO parent (id) VALUES ('p')`)
      throw new Error('no')
    })).rejects.toThrow('no')
    expect(await driver.all('SELECT id FROM parent')).toEqual([])
  })
})

/** Guest stories in a browser's storage, kept here in a map. */
const browserHarness: DriverHarness = {
  name: 'browser storage',
  start: async () => {},
  stop: async () => {},
  async newDriver() {
    const items = new Map<string, string>()
    const backend = new BrowserStoryBackend({
      getItem: (key) => items.get(key) ?? null,
      setItem: (key, value) => { items.set(key, value) },
      removeItem: (key) => { items.delete(key) },
    })
    return (await backend.open(crypto.randomUUID())).driver
  },
}

describe.each([sqlJsHarness, browserHarness, hostHarness()])('rows changed, as $name answers them', (harness) => {
  beforeAll(() => harness.start())
  afterAll(() => harness.stop())

  it.each([
    ['an INSERT of one row', `INSERT INTO notes (id, n) VALUES ('d', 4)`, [], 1],
    ['an INSERT of a list', 'INSERT INTO notes (id, n) SELECT value, 0 FROM json_each(?)', ['["d","e","f","g"]'], 4],
    ['an UPDATE of some rows', 'UPDATE notes SET n = n + 1 WHERE n < ?', [3], 2],
    ['an UPDATE that finds nothing, after writes that did', 'UPDATE notes SET n = 0 WHERE id = ?', ['nobody'], 0],
    ['a DELETE', 'DELETE FROM notes WHERE id <> ?', ['a'], 2],
    ['an upsert that updates', `INSERT INTO notes (id, n) VALUES ('a', 9) ON CONFLICT (id) DO UPDATE SET n = excluded.n`, [], 1],
    ['an INSERT that a conflict skips', `INSERT INTO notes (id, n) VALUES ('a', 9) ON CONFLICT DO NOTHING`, [], 0],
  ])('%s', async (_, sql, params, rows) => {
    const driver = await harness.newDriver()
    await driver.run('CREATE TABLE notes (id TEXT PRIMARY KEY, n INTEGER NOT NULL)')
    await driver.run(`INSERT INTO notes (id, n) VALUES ('a', 1), ('b', 2), ('c', 3)`)
    const totalChanges = async () => (await driver.all<{ changes: number }>('SELECT total_changes() AS changes'))[0]!.changes
    // What the driver answers is what SQLite's own running count of the connection moved by.
    const counted = await driver.transaction(async () => {
      const before = await totalChanges()
      const answered = await driver.run(sql, params)
      return { answered, moved: await totalChanges() - before }
    })
    expect(counted).toEqual({ answered: rows, moved: rows })
  })
})

describe('loading sql.js', () => {
  it('keeps a failed load failed without trying again', async () => {
    const init = vi.fn().mockRejectedValueOnce(new Error('wasm fetch failed')).mockResolvedValue({})
    const load = createSqlJsLoader(init)
    await expect(load()).rejects.toThrow('wasm fetch failed')
    await expect(load()).rejects.toThrow('wasm fetch failed')
    expect(init).toHaveBeenCalledTimes(1)
  })
})

describe('base64 of database bytes', () => {
  it('round-trips a database larger than one 32,768-byte slice', async () => {
    const SQL = await loadSqlJs()
    const database = new SQL.Database()
    database.run('CREATE TABLE t (body TEXT)', [])
    database.run('INSERT INTO t (body) VALUES (?)', ['ä '.repeat(30_000)])
    const bytes = database.export()
    expect(bytes.length).toBeGreaterThan(2 * 32_768)

    const encoded = bytesToBase64(bytes)
    expect(encoded).toBe(Buffer.from(bytes).toString('base64'))
    const decoded = base64ToBytes(encoded)
    expect(Buffer.from(decoded).equals(bytes)).toBe(true)
    expect(new SQL.Database(decoded).exec('SELECT length(body) FROM t')[0]!.values).toEqual([[60_000]])
  })
})
