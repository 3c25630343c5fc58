// The desktop half of the novel-length benchmark: the real host under Xvfb, driven through WebKitWebDriver, with
// the story in a story file of its application-data folder.
import { readdir, readFile, rm } from 'node:fs/promises'
import path from 'node:path'
import { DesktopApp, appIdentifier, makeDataHome, waitFor } from '../../../../../host/tests/desktop/harness.mjs'
import { seedDesktopStory } from '../../testing/seed-guest-story.mjs'
import { BIG } from './novel-story.mjs'
import {
  caretAtEndOf, installTypingProbe, leaveStory, plainParagraphsToPaint, storeTyping, timeSave, timeToEditable,
} from './page-probes.mjs'

const KEYS = 'a quick brown fox jumps over the lazy dog '

/**
 * Resident memory in bytes of the host's web content processes (WebKitWebProcess below the app): all of it, its
 * anonymous part (the page's own: script heap, documents, layout) and the pages of mapped files (WebKit's and the
 * system's libraries, shared with other processes but counted in each one's resident size).
 */
async function webProcessMemory(appPid) {
  const parents = new Map()
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => null)
    if (stat) parents.set(Number(entry), { ppid: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]), comm: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) })
  }
  const below = (pid) => { for (let p = pid; p > 1; p = parents.get(p)?.ppid ?? 0) if (p === appPid) return true; return false }
  const memory = { resident: 0, anonymous: 0, files: 0 }
  for (const [pid, { comm }] of parents) {
    if (comm.startsWith('WebKitWebProces') && below(pid)) {
      const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '')
      const kB = (field) => Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0) * 1024
      memory.resident += kB('Rss')
      memory.anonymous += kB('Anonymous')
      memory.files += kB('Rss') - kB('Anonymous') - kB('Shmem')
    }
  }
  return memory
}

/** Bytes the host process read and wrote through system calls, and their counts. */
async function hostIo(appPid) {
  const text = await readFile(`/proc/${appPid}/io`, 'utf8')
  return Object.fromEntries(text.trim().split('\n').map((line) => line.split(': ')).map(([k, v]) => [k, Number(v)]))
}

async function pressKey(app, key) {
  await app.client.request('POST', `${app.session}/actions`, {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
  })
}

async function typeInHost(app, count) {
  await app.evaluate(() => { window.__keyToPaint.length = 0 })
  for (let i = 0; i < count; i++) {
    await pressKey(app, KEYS[i % KEYS.length])
    await waitFor(() => app.evaluate((n) => window.__keyToPaint.length >= n, i + 1), { interval: 5, what: 'the key to paint' })
  }
  return app.evaluate(() => window.__keyToPaint)
}

/**
 * Counts the host commands the page sends, by name, from now on. The host's bridge is frozen and keeps its own
 * reference to the channel, but it serialises every message with JSON.stringify, which is where they are counted.
 */
function countHostCommands() {
  const stringify = JSON.stringify
  window.__hostCommands = {}
  JSON.stringify = function (value, ...rest) {
    if (value && typeof value.cmd === 'string' && 'args' in value && Object.keys(value).length === 2) {
      window.__hostCommands[value.cmd] = (window.__hostCommands[value.cmd] ?? 0) + 1
    }
    return stringify.call(this, value, ...rest)
  }
}

export async function desktopRows({ chapters, keys }) {
  const home = await makeDataHome()
  let app
  try {
    const { storyId } = await seedDesktopStory(path.join(home.dataHome, appIdentifier), { title: 'Salt Roads', chapters })
    app = await DesktopApp.launch({ executable: 'inkwold', home })
    const appPid = await app.appPid()
    await app.waitForPage('/index.html')
    await waitFor(() => app.evaluate(() => location.hash === '#/stories' && !document.querySelector('.welcome-splash')), {
      timeout: 45000, what: 'the story list',
    })
    await app.evaluate(installTypingProbe)
    const memoryList = await webProcessMemory(appPid)
    const storyOpens = []
    for (let round = 0; round < 4; round++) {
      await app.evaluate(leaveStory)
      if (round === 3) await app.evaluate(countHostCommands)
      storyOpens.push((await app.evaluate(timeToEditable, { action: 'hash', value: `#/stories/${storyId}`, paragraphs: chapters[0].length })).total)
    }
    const openCommands = await app.evaluate(() => window.__hostCommands)
    const memoryOpen = await webProcessMemory(appPid)
    const bigOpen = await app.evaluate(timeToEditable, { action: 'click', value: chapters.length - 1, paragraphs: BIG.paragraphs })
    await app.evaluate(caretAtEndOf, BIG.paragraphs >> 1)
    const typed = await typeInHost(app, keys)
    await app.evaluate(storeTyping)
    await typeInHost(app, 1)
    await app.evaluate(() => { window.__hostCommands = {} })
    const ioBefore = await hostIo(appPid)
    const save = await app.evaluate(timeSave)
    const ioAfter = await hostIo(appPid)
    const saveCommands = await app.evaluate(() => window.__hostCommands)
    const memoryTyped = await webProcessMemory(appPid)
    // The yardstick comes last: its paragraphs, built and dropped, would swell the memory figures.
    const plainOpens = []
    for (let round = 0; round < 3; round++) plainOpens.push(await app.evaluate(plainParagraphsToPaint, { texts: chapters.at(-1), round }))
    return {
      storyOpens, openCommands, bigOpen, plainOpens, typed, save, saveCommands, memoryList, memoryOpen, memoryTyped,
      saveIo: { read: ioAfter.rchar - ioBefore.rchar, written: ioAfter.wchar - ioBefore.wchar },
    }
  } finally {
    await app?.close()
    await rm(home.root, { recursive: true, force: true })
  }
}
