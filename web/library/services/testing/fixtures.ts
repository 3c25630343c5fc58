// Small helpers for the story-service tests: in-memory browser storage, sealed-looking block content and
// local story services over either backend.

import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { SealedEnvelope } from '@library/model'
import { BrowserStoryBackend, type KeyValueStore } from '../../storage/browser-story-backend'
import type { HostInvoke } from '../../storage/host-db-driver'
import { HostStoryBackend } from '../../storage/host-story-backend'
import { nodeDesktopFiles } from '../../storage/testing/node-desktop-files'
import { startBridge, type WoldDbBridge } from '../../storage/testing/wold-db-bridge'
import { LocalStoryService } from '../local-story-service'

export const T0 = 1_700_000_000_000

/** A key-value store over a map, listing its keys like the page's local storage. */
export function memoryStore(items = new Map<string, string>()): KeyValueStore & { items: Map<string, string> } {
  return {
    items,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => { items.set(key, value) },
    removeItem: (key) => { items.delete(key) },
    keys: () => [...items.keys()],
  }
}

/** Block content shaped as a sealed envelope; the services never open it. */
export const sealed = (words: string): SealedEnvelope =>
  ({ format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'none', data: btoa(words) })

/** A clock the test moves by hand. */
export function manualClock(start = T0) {
  let now = start
  return { now: () => now, advance: (ms: number) => { now += ms } }
}

export interface ServiceHarness {
  name: string
  start(): Promise<void>
  stop(): Promise<void>
  service(clock: () => number): LocalStoryService
  /** Every host command sent since the harness started, as "command path" (empty in a browser). */
  commands: string[]
  /** Whether the story's database exists in storage. */
  stored(id: string): Promise<boolean>
  /** Puts bytes that are not a story under a story id. */
  plantJunk(id: string): Promise<void>
  /** Story files only: another process takes an exclusive lock on the story's file; the result lets it go. */
  lockByAnotherProgram?(id: string): Promise<() => Promise<void>>
}

export function browserHarness(): ServiceHarness {
  const store = memoryStore()
  return {
    name: 'browser storage',
    start: async () => {},
    stop: async () => { store.items.clear() },
    service: (clock) => new LocalStoryService(new BrowserStoryBackend(store), clock),
    commands: [],
    stored: async (id) => store.items.has(`iw-wolds:${id}`),
    plantJunk: async (id) => { store.items.set(`iw-wolds:${id}`, btoa('not a database at all, really')) },
  }
}

/** Story files in a temporary application-data folder through the real host commands. */
export function desktopHarness(): ServiceHarness {
  let appData = ''
  let bridge: WoldDbBridge | undefined
  const commands: string[] = []
  const files = () => nodeDesktopFiles(appData)
  const invoke: HostInvoke = (command, args) => {
    commands.push(`${command} ${String(args.path).split('/').pop()}`)
    return bridge!.invoke(command, args)
  }
  return {
    name: 'story files',
    start: async () => {
      appData = await mkdtemp(join(tmpdir(), 'inkwold-services-'))
      bridge = startBridge(join(appData, 'wolds'))
    },
    stop: async () => {
      await bridge?.stop()
      if (appData) await rm(appData, { recursive: true, force: true })
    },
    service: (clock) => new LocalStoryService(new HostStoryBackend(invoke, files()), clock),
    commands,
    stored: (id) => files().exists(`wolds/${id}.wold`),
    plantJunk: async (id) => {
      await files().mkdir('wolds', { recursive: true })
      await files().writeTextFile(`wolds/${id}.wold`, 'not a database at all, really')
    },
    lockByAnotherProgram: async (id) => {
      const other = startBridge(join(appData, 'wolds'))
      const path = join(appData, 'wolds', `${id}.wold`)
      await other.invoke('wold_db_open', { path })
      await other.invoke('wold_db_execute', { path, sql: 'BEGIN EXCLUSIVE', params: [] })
      return () => other.stop()
    },
  }
}
