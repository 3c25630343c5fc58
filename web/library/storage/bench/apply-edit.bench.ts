// Cost of one autosave: `applyEdit` of one changed paragraph in chapters of 50, 500 and 5,000 blocks, over
// sql.js in memory and over the real host commands (through the bridge). Prints the median time per save and
// the host commands and the characters read back one save costs. The desktop target is under 50 ms for 5,000 blocks. Run with
//   cd web && npx vitest run --config library/storage/bench/vitest.config.ts

import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, describe, it } from 'vitest'
import type { HostInvoke } from '../host-db-driver'
import { HostStoryBackend } from '../host-story-backend'
import { loadSqlJs } from '../sql-js-loader'
import { SqlJsDriver } from '../sql-js-driver'
import { StoryRepository } from '../story-repository'
import { CountingDriver } from '../testing/counting-driver'
import { nodeDesktopFiles } from '../testing/node-desktop-files'
import { startBridge, type WoldDbBridge } from '../testing/wold-db-bridge'

const SIZES = [50, 500, 5_000]
const WARM_UP = 5
const SAVES = 40
const T0 = 1_700_000_000_000

// About what a sealed paragraph weighs: gzip of a few sentences as base64.
const envelope = (seed: string) => ({
  format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'none', data: seed.padEnd(600, 'H4sIAAAAAAAAA'),
})

type SaveKind = 'edit' | 'insert'

/**
 * A chapter of `blocks` paragraphs and its autosave: the middle paragraph changed in place ('edit', the
 * common case), or a new paragraph typed in the middle ('insert', which moves every later entry).
 */
async function chapterOf(driver: CountingDriver, blocks: number, kind: SaveKind) {
  const repo = await StoryRepository.create(driver, { title: 'Bench', now: T0 })
  const chapterId = await repo.addChapter({ kind: 'chapter', title: 'One', now: T0 })
  const order = Array.from({ length: blocks }, () => crypto.randomUUID())
  const { id: manifestId } = await repo.activeManifest(chapterId)
  await repo.applyEdit(chapterId, {
    order, changed: order.map((blockId) => ({ blockId, content: envelope(blockId), wordCount: 80 })),
    baseManifestId: manifestId, baseCounter: 0, now: T0,
  })
  let counter = 1
  let saves = 0
  return async () => {
    driver.charactersRead = 0
    saves++
    const middle = Math.floor(order.length / 2)
    const blockId = kind === 'edit' ? order[middle]! : crypto.randomUUID()
    if (kind === 'insert') order.splice(middle, 0, blockId)
    const result = await repo.applyEdit(chapterId, {
      order,
      changed: [{ blockId, content: envelope(`edit ${saves}`), wordCount: 81 }],
      baseManifestId: manifestId, baseCounter: counter, now: T0 + saves,
    })
    if (!result.ok) throw new Error('bench save conflicted')
    counter = result.counter
  }
}

/** Median milliseconds per save. */
async function timeSaves(save: () => Promise<void>): Promise<number> {
  for (let i = 0; i < WARM_UP; i++) await save()
  const times: number[] = []
  for (let i = 0; i < SAVES; i++) {
    const start = performance.now()
    await save()
    times.push(performance.now() - start)
  }
  return times.sort((a, b) => a - b)[Math.floor(times.length / 2)]!
}

const report = (store: string, kind: SaveKind, blocks: number, ms: number, read: number, commands?: number) =>
  console.log(`${store.padEnd(14)} ${kind.padEnd(6)} ${String(blocks).padStart(5)} blocks: ${ms.toFixed(2).padStart(7)} ms per save`
    + ` (goal < 50 ms: ${(ms / 50).toFixed(2)}x), ${(read / 1000).toFixed(1)} kB read`
    + (commands === undefined ? '' : `, ${commands} host commands`))

describe.each<SaveKind>(['edit', 'insert'])('one-paragraph save (%s)', (kind) => {
  let appData = ''
  let bridge: WoldDbBridge | undefined
  beforeAll(async () => {
    appData = await mkdtemp(join(tmpdir(), 'inkwold-bench-'))
    bridge = startBridge(join(appData, 'wolds'))
  })
  afterAll(async () => {
    await bridge?.stop()
    await rm(appData, { recursive: true, force: true })
  })

  it('over sql.js', async () => {
    const SQL = await loadSqlJs()
    for (const size of SIZES) {
      const driver = new CountingDriver(new SqlJsDriver(new SQL.Database()))
      const ms = await timeSaves(await chapterOf(driver, size, kind))
      report('sql.js', kind, size, ms, driver.charactersRead)
    }
  })

  it('over the host commands', async () => {
    let commands = 0
    const counting: HostInvoke = (command, args) => { commands++; return bridge!.invoke(command, args) }
    const backend = new HostStoryBackend(counting, nodeDesktopFiles(appData))
    for (const size of SIZES) {
      const driver = new CountingDriver((await backend.open(`bench-${size}`)).driver)
      const save = await chapterOf(driver, size, kind)
      commands = 0
      await save()
      const perSave = commands
      report('host commands', kind, size, await timeSaves(save), driver.charactersRead, perSave)
    }
  })
})
