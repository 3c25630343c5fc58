// The Chromium half of the novel-length benchmark: the plain ProseMirror page and the writing page of an account
// story at the service's stand-in (its proofreading pass on, its spelling marks drawn), typed into the same way in one
// browser. The app is served with the stand-in as its service, so its requests go there directly, as a writer's go to
// the service: the tests' request routing would carry each request's body through this process (a 2.9 MB chapter
// save waited 330 ms on it, against 56 ms without).
import { mkdir, writeFile } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { build } from 'vite'
import { launchBrowser, openApp, startStaticServer, waitForMount } from '../../../../tests/browser/harness.mjs'
import {
  createAccount, persistedUser, sessionKey, startAccountServices,
} from '../../../../tests/browser/account-services.mjs'
import { readRuntimeConfig } from '../../../../tests/browser/setup.mjs'
import { seedAccountStory } from '../../testing/seed-guest-story.mjs'
import { BIG, MIDDLE } from './novel-story.mjs'
import {
  caretAtEndOf, installTypingProbe, leaveStory, marksShown, plainParagraphsToPaint, storeTyping, timeSave, timeToEditable,
} from './page-probes.mjs'

const KEYS = 'a quick brown fox jumps over the lazy dog '
/**
 * Typing runs per page and chapter, the plain page's and the app's taken in turns: a busy spell of the shared machine
 * then falls on both sides of a ratio instead of on one.
 */
const ROUNDS = 3

async function buildPlainPage(outDir) {
  const root = fileURLToPath(new URL('./plain-page/', import.meta.url))
  await build({ root, base: './', logLevel: 'warn', configFile: false, build: { outDir, emptyOutDir: true } })
}

const metricsOf = async (cdp) => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]))

/**
 * Types `count` keys at the caret, each once the previous one has painted. Answers the keydown-to-paint samples and
 * the main thread's time per key (all of it, and its style, layout and script parts) from Chromium's counters.
 * `afterKeys` runs right after the last key and its answer comes back as `afterKeys`: collecting a trace takes
 * seconds, long enough for the editor's own autosave to have stored the keys before anything measured them.
 */
async function typeInChromium(page, count, { trace, afterKeys } = {}) {
  const cdp = await page.context().newCDPSession(page)
  await cdp.send('Performance.enable')
  await page.evaluate(() => { window.__keyToPaint.length = 0 })
  // The pointer rests in the window's corner in both pages: over the text, every layout would add a hit test of it.
  await page.mouse.move(0, 0)
  if (trace) await startTrace(cdp)
  const before = await metricsOf(cdp)
  for (let i = 0; i < count; i++) {
    const key = KEYS[i % KEYS.length]
    await page.keyboard.press(key === ' ' ? 'Space' : key)
    await page.waitForFunction((n) => window.__keyToPaint.length >= n, i + 1, { polling: 5 })
  }
  const after = await metricsOf(cdp)
  const samples = await page.evaluate(() => window.__keyToPaint)
  const afterKeysAnswer = afterKeys && await afterKeys()
  if (trace) {
    const events = await endTrace(cdp)
    await mkdir(dirname(trace), { recursive: true })
    await writeFile(trace, JSON.stringify(events))
  }
  await cdp.detach()
  const perKey = (name) => ((after[name] - before[name]) * 1000) / count
  return {
    samples,
    afterKeys: afterKeysAnswer,
    task: perKey('TaskDuration'),
    style: perKey('RecalcStyleDuration'),
    layout: perKey('LayoutDuration'),
    script: perKey('ScriptDuration'),
    heap: after.JSHeapUsedSize,
  }
}

async function startTrace(cdp) {
  cdp.traceEvents = []
  cdp.on('Tracing.dataCollected', ({ value }) => cdp.traceEvents.push(...value))
  await cdp.send('Tracing.start', {
    transferMode: 'ReportEvents',
    traceConfig: { includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing', 'v8.execute', 'disabled-by-default-v8.cpu_profiler'] },
  })
}

async function endTrace(cdp) {
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve))
  await cdp.send('Tracing.end')
  await done
  return { traceEvents: cdp.traceEvents }
}

/**
 * Turns the proofreading pass on as a writer does, in the open story: the status menu's "Proofreading", then "Got it"
 * on the legend that opens the first time. Every block then shows its proofreading mark while typing.
 */
async function startProofreading(page) {
  await page.getByRole('button', { name: 'Status' }).click()
  await page.getByRole('listitem').filter({ hasText: 'Proofreading' }).click()
  const legend = page.locator('.v-overlay__content', { hasText: 'Work down the chapter a paragraph at a time.' })
  await legend.getByRole('button', { name: 'Got it' }).click()
  await legend.waitFor({ state: 'hidden' })
  await page.locator('.save-chip', { hasText: /^\s*Saved\s*$/ }).waitFor({ timeout: 30000 })
}

async function plainTyping(browser, origin, paragraphs, keys, trace) {
  const page = await browser.context.newPage()
  try {
    await page.goto(`${origin}/`)
    await page.waitForFunction(() => window.plain)
    await page.evaluate(installTypingProbe)
    await page.evaluate(({ texts, at }) => window.plain.mount(texts, at), { texts: paragraphs, at: paragraphs.length >> 1 })
    return await typeInChromium(page, keys, { trace })
  } finally {
    await page.close()
  }
}

/** The figures of several typing runs as one: their samples together, their per-key times averaged. */
function pooled(runs) {
  const mean = (name) => runs.reduce((sum, run) => sum + run[name], 0) / runs.length
  return {
    samples: runs.flatMap((run) => run.samples),
    task: mean('task'),
    style: mean('style'),
    layout: mean('layout'),
    script: mean('script'),
    heap: runs.at(-1).heap,
    afterKeys: runs.at(-1).afterKeys,
  }
}

/**
 * Types into the app's open chapter and into the plain page of the same paragraphs, in turns. The first runs are
 * traced when asked; `afterKeys` runs after the app's last one.
 */
async function typeInTurns({ browser, plainOrigin, page, paragraphs, keys, traces = {}, afterKeys }) {
  const plain = []
  const app = []
  for (let round = 0; round < ROUNDS; round++) {
    const first = round === 0
    plain.push(await plainTyping(browser, plainOrigin, paragraphs, keys, first ? traces.plain : undefined))
    await page.bringToFront()
    app.push(await typeInChromium(page, keys, {
      trace: first ? traces.app : undefined,
      afterKeys: round === ROUNDS - 1 ? afterKeys : undefined,
    }))
  }
  return { plain: pooled(plain), app: pooled(app) }
}

/** Everything measured in Chromium; `chapters` is the story's paragraph lists (the last two are the long chapters). */
export async function chromiumRows({ chapters, keys, workDir, traceDir }) {
  const plainDir = join(workDir, 'plain-page')
  await buildPlainPage(plainDir)
  const plainServer = await startStaticServer(plainDir)
  const services = await startAccountServices()
  const appServer = await startStaticServer({ apiBase: services.standin.url })
  const browser = await launchBrowser({ localOnly: true })
  try {
    const config = await readRuntimeConfig()
    const account = await createAccount(services, { email: 'novelist@example.com', displayName: 'Novelist' })
    const call = async (method, path, body) => {
      const response = await fetch(`${services.standin.url}/api/${account.uid}/${path}`, {
        method, headers: { authorization: `Bearer ${account.idToken}` }, body: body && JSON.stringify(body),
      })
      if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`)
      return response.json()
    }
    const { storyId } = await seedAccountStory(call, { title: 'Salt Roads', chapters })
    const { page } = await openApp(browser.context, appServer.origin, {
      path: '/stories',
      storage: { 'iw-draft-cache': '1', [sessionKey(config.apiKey)]: persistedUser(account, config.apiKey) },
    })
    await waitForMount(page)
    await page.evaluate(installTypingProbe)
    await page.evaluate(timeToEditable, { action: 'hash', value: `#/stories/${storyId}`, paragraphs: chapters[0].length })
    await startProofreading(page)
    const storyOpens = []
    for (let round = 0; round < 3; round++) {
      await page.evaluate(leaveStory)
      storyOpens.push((await page.evaluate(timeToEditable, { action: 'hash', value: `#/stories/${storyId}`, paragraphs: chapters[0].length })).total)
    }
    const bigOpen = await page.evaluate(timeToEditable, { action: 'click', value: chapters.length - 1, paragraphs: BIG.paragraphs })
    await page.evaluate(caretAtEndOf, BIG.paragraphs >> 1)
    const bigMarks = await page.evaluate(marksShown)
    const traces = traceDir && {
      plain: join(traceDir, 'plain-typing-5000.json'),
      app: join(traceDir, 'chromium-typing-5000.json'),
    }
    const plainOrigin = plainServer.origin
    const big = await typeInTurns({
      browser, plainOrigin, page, paragraphs: chapters.at(-1), keys, traces, afterKeys: async () => {
        await page.evaluate(storeTyping)
        await typeInChromium(page, 1)
        return page.evaluate(timeSave)
      },
    })
    // The yardstick runs with the long chapter still open, after its typing runs: its paragraphs, built and dropped,
    // leave garbage to collect, as leaving the long chapter does next.
    const plainOpens = []
    for (let round = 0; round < 3; round++) plainOpens.push(await page.evaluate(plainParagraphsToPaint, { texts: chapters.at(-1), round }))
    await page.evaluate(timeToEditable, { action: 'click', value: chapters.length - 2, paragraphs: MIDDLE.paragraphs })
    await page.evaluate(caretAtEndOf, MIDDLE.paragraphs >> 1)
    const middle = await typeInTurns({ browser, plainOrigin, page, paragraphs: chapters.at(-2), keys })
    return {
      plain: { big: big.plain, middle: middle.plain },
      app: { big: big.app, middle: middle.app },
      bigMarks,
      storyOpens,
      bigOpen,
      plainOpens,
      bigSave: big.app.afterKeys,
      trace: traces?.app,
    }
  } finally {
    await browser.close()
    await appServer.close()
    await services.close()
    await plainServer.close()
  }
}
