import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { BrowserStoryBackend, StorageFullError, type KeyValueStore } from './browser-story-backend'
import type { HostInvoke } from './host-db-driver'
import { HostStoryBackend, type DesktopFiles } from './host-story-backend'
import { loadSqlJs } from './sql-js-loader'
import { nodeDesktopFiles } from './testing/node-desktop-files'
import { startBridge, type WoldDbBridge } from './testing/wold-db-bridge'

/** The shell's file services over a map of relative paths, recording every call. */
function fakeDesktop(files: Record<string, string> = {}) {
  const calls: string[] = []
  const record = (name: string, path: string) => { calls.push(`${name} ${path}`) }
  const desktop: DesktopFiles = {
    appDataDir: async () => { calls.push('appDataDir'); return '/home/ada/.local/share/inkwold' },
    join: async (...parts) => parts.join('/'),
    mkdir: async (path) => record('mkdir', path),
    exists: async (path) => { record('exists', path); return path in files },
    readTextFile: async (path) => { record('read', path); return files[path]! },
    writeTextFile: async (path, text) => { record('write', path); files[path] = text },
    readDir: async (path) => {
      record('readDir', path)
      return Object.keys(files).filter((name) => name.startsWith(path + '/')).map((name) => name.slice(path.length + 1))
    },
    remove: async (path) => { record('remove', path); delete files[path] },
  }
  const commands: string[] = []
  const invoke: HostInvoke = async (command, args) => { commands.push(`${command} ${String(args.path)}`); return null }
  return { files, calls, desktop, commands, invoke }
}

describe('HostStoryBackend', () => {
  it('lists ordered ids that have a file, then strays, and leaves order.json alone', async () => {
    const order = JSON.stringify({ ids: ['a', 'b'] })
    const host = fakeDesktop({ 'wolds/order.json': order, 'wolds/b.wold': '', 'wolds/c.wold': '', 'wolds/notes.txt': '' })
    const backend = new HostStoryBackend(host.invoke, host.desktop)
    expect(await backend.list()).toEqual(['b', 'c'])
    expect(host.files['wolds/order.json']).toBe(order)
  })

  it.each([
    ['missing', {}],
    ['unparsable', { 'wolds/order.json': '{"ids": [' }],
    ['without an ids array', { 'wolds/order.json': '{"ids": "a"}' }],
  ])('commits into an order that is %s as if it were empty', async (_, files: Record<string, string>) => {
    const host = fakeDesktop(files)
    const backend = new HostStoryBackend(host.invoke, host.desktop)
    await backend.commit('s1')
    await backend.commit('s1')
    expect(JSON.parse(host.files['wolds/order.json']!)).toEqual({ ids: ['s1'] })
  })

  it('removes the file when there is one and always takes the id out of the order', async () => {
    const host = fakeDesktop({ 'wolds/order.json': JSON.stringify({ ids: ['a', 'gone', 'b'] }), 'wolds/a.wold': '' })
    const backend = new HostStoryBackend(host.invoke, host.desktop)
    await backend.remove('gone')
    await backend.remove('a')
    expect(host.files).toEqual({ 'wolds/order.json': JSON.stringify({ ids: ['b'] }) })
  })

  it.each(['', '.', '..', '../x', 'a/b', 'a\\b'])('refuses the story id %j before forming any path', async (id) => {
    const host = fakeDesktop()
    const backend = new HostStoryBackend(host.invoke, host.desktop)
    for (const operation of [() => backend.open(id), () => backend.commit(id), () => backend.remove(id), () => backend.exists(id)]) {
      await expect(operation()).rejects.toThrow('Invalid story id')
    }
    expect([...host.calls, ...host.commands]).toEqual([])
  })

  it('opens each file on a fresh host connection once per page, then shares it', async () => {
    const host = fakeDesktop()
    const backend = new HostStoryBackend(host.invoke, host.desktop)
    const path = '/home/ada/.local/share/inkwold/wolds/s1.wold'
    const first = await backend.open('s1')
    await backend.open('s1')
    await first.close()
    expect(host.commands).toEqual([`wold_db_close ${path}`, `wold_db_open ${path}`, `wold_db_open ${path}`, `wold_db_close ${path}`])
    expect(host.calls).toContain('mkdir wolds')
    expect(await backend.exists('s1')).toBe(false)
  })

  describe('over the real host commands', { timeout: 20_000 }, () => {
    let appData = ''
    let bridge: WoldDbBridge | undefined
    beforeAll(async () => {
      appData = await mkdtemp(join(tmpdir(), 'inkwold-backend-'))
      bridge = startBridge(join(appData, 'wolds'))
    })
    afterAll(async () => {
      await bridge?.stop()
      await rm(appData, { recursive: true, force: true })
    })

    it('does not let a transaction left open by an earlier page swallow new writes', async () => {
      const earlierPage = new HostStoryBackend(bridge!.invoke, nodeDesktopFiles(appData))
      const { driver: before } = await earlierPage.open('s1')
      await before.run('CREATE TABLE notes (body TEXT)')
      await before.run('BEGIN')
      await before.run(`INSERT INTO notes (body) VALUES ('never committed')`)

      const reloadedPage = new HostStoryBackend(bridge!.invoke, nodeDesktopFiles(appData))
      const { driver } = await reloadedPage.open('s1')
      await driver.run(`INSERT INTO notes (body) VALUES ('kept')`)

      const SQL = await loadSqlJs()
      const onDisk = new SQL.Database(await readFile(join(appData, 'wolds', 's1.wold')))
      expect(onDisk.exec('SELECT body FROM notes')[0]!.values).toEqual([['kept']])
      expect(await reloadedPage.list()).toEqual(['s1'])
      expect(await reloadedPage.exists('s1')).toBe(true)
    })
  })
})

/** A key-value store in memory; `full` makes writes of database keys fail like an exhausted quota. */
function memoryStore(entries: Record<string, string> = {}, { listable = true } = {}) {
  const items = new Map(Object.entries(entries))
  const writes: string[] = []
  let full = false
  const store: KeyValueStore = {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => {
      if (full && key !== 'iw-wolds:index') throw new DOMException(`Setting the value of '${key}' exceeded the quota.`, 'QuotaExceededError')
      writes.push(key)
      items.set(key, value)
    },
    removeItem: (key) => { items.delete(key) },
    ...(listable ? { keys: () => [...items.keys()] } : {}),
  }
  return { items, writes, store, fill: () => { full = true } }
}

describe('BrowserStoryBackend', () => {
  it.each([
    ['a stray key joins and a lost id leaves', { a: false, b: true, c: true }, ['b', 'c'], ['b', 'c']],
    ['nothing stray leaves the index alone', { a: true, b: true }, ['a', 'b'], undefined],
  ])('lists the index [a, b] when %s', async (_, databases, listed, rewritten) => {
    const entries: Record<string, string> = { 'iw-wolds:index': '["a","b"]', 'iw-theme': 'dark' }
    for (const [id, stored] of Object.entries(databases)) if (stored) entries[`iw-wolds:${id}`] = 'AA=='
    const { store, writes, items } = memoryStore(entries)
    expect(await new BrowserStoryBackend(store).list()).toEqual(listed)
    expect(writes.includes('iw-wolds:index')).toBe(rewritten !== undefined)
    if (rewritten) expect(JSON.parse(items.get('iw-wolds:index')!)).toEqual(rewritten)
  })

  it('lists only kept index ids from a store that cannot list its keys', async () => {
    const { store } = memoryStore({ 'iw-wolds:index': '["a","b"]', 'iw-wolds:b': 'AA==', 'iw-wolds:c': 'AA==' }, { listable: false })
    expect(await new BrowserStoryBackend(store).list()).toEqual(['b'])
  })

  it('stores nothing for a database that was only read, and forgets removed ids without a key', async () => {
    const { store, items } = memoryStore({ 'iw-wolds:index': 'not json' })
    const backend = new BrowserStoryBackend(store)
    const { driver, close } = await backend.open('s1')
    expect(await driver.all(`SELECT name FROM sqlite_master`)).toEqual([])
    await close()
    await backend.commit('s1')
    await backend.remove('s1')
    expect([...items]).toEqual([['iw-wolds:index', '[]']])
  })

  it('writes back after every change outside a transaction and after each commit only', async () => {
    const { store, writes } = memoryStore()
    const backend = new BrowserStoryBackend(store)
    const { driver } = await backend.open('s1')
    await driver.run('CREATE TABLE parent (id TEXT PRIMARY KEY)')
    await driver.run('CREATE TABLE child (parent_id TEXT REFERENCES parent(id))')
    await driver.transaction(async () => {
      await driver.run(`INSERT INTO parent (id) VALUES ('p')`)
      await driver.run(`INSERT INTO child (parent_id) VALUES ('p')`)
    })
    await expect(driver.transaction(async () => {
      await driver.run(`INSERT INTO parent (id) VALUES ('q')`)
      throw new Error('undone')
    })).rejects.toThrow('undone')
    expect(writes).toEqual(['iw-wolds:s1', 'iw-wolds:s1', 'iw-wolds:s1'])

    const { driver: reopened } = await backend.open('s1')
    expect(await reopened.all('SELECT id FROM parent')).toEqual([{ id: 'p' }])
    await expect(reopened.run(`INSERT INTO child (parent_id) VALUES ('nobody')`)).rejects.toThrow(/FOREIGN KEY/)
  })

  it('fails a change the store has no room for with a plain error and goes back to the stored copy', async () => {
    const memory = memoryStore()
    const { driver } = await new BrowserStoryBackend(memory.store).open('s1')
    await driver.run('CREATE TABLE notes (body TEXT)')
    await driver.run(`INSERT INTO notes (body) VALUES ('kept')`)
    const stored = memory.items.get('iw-wolds:s1')
    memory.fill()
    const full = /^The browser's storage has no room for this story \(0\.0 million characters\): the change is not stored\.$/
    await expect(driver.run(`INSERT INTO notes (body) VALUES ('lost')`)).rejects.toThrow(full)
    await expect(driver.transaction(() => driver.run(`INSERT INTO notes (body) VALUES ('lost too')`)))
      .rejects.toBeInstanceOf(StorageFullError)
    expect(await driver.all('SELECT body FROM notes')).toEqual([{ body: 'kept' }])
    expect(memory.items.get('iw-wolds:s1')).toBe(stored)
  })

  it('passes on a write failure other than a full quota unchanged', async () => {
    const memory = memoryStore()
    const broken = new Error('the storage is disabled')
    const { driver } = await new BrowserStoryBackend({ ...memory.store, setItem: () => { throw broken } }).open('s1')
    await expect(driver.run('CREATE TABLE notes (body TEXT)')).rejects.toBe(broken)
  })

  it('shares one engine load between opens', async () => {
    let loads = 0
    const backend = new BrowserStoryBackend(memoryStore().store, () => { loads++; return loadSqlJs() })
    await backend.open('a')
    expect(loads).toBe(1)
  })
})
