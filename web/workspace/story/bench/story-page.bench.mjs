// Benchmark of the writing page in a browser's guest workspace, on a 100,000-word story (20 chapters of 50
// paragraphs of 100 words): the time to open the story and show its first chapter, and the time from a
// one-paragraph edit's change report to "Saved" (the editor's 2,000 ms wait left out by flushing at once).
// Needs the built front end (scripts/build-web). Run: cd web && node workspace/story/bench/story-page.bench.mjs
import { launchBrowser, openApp, startStaticServer, waitForMount } from '../../../tests/browser/harness.mjs'
import { seedGuestStory } from '../testing/seed-guest-story.mjs'

const CHAPTERS = 20
const PARAGRAPHS = 50
const WORDS = 100
const ROUNDS = 5

const words = ['salt', 'tide', 'harbour', 'lantern', 'rope', 'gull', 'stone', 'wind', 'night', 'keel']
const paragraph = (seed) => Array.from({ length: WORDS }, (_, i) => words[(seed * 7 + i * 3) % words.length]).join(' ')

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

const seeded = await seedGuestStory({
  title: 'Benchmark',
  chapters: Array.from({ length: CHAPTERS }, (_, c) => Array.from({ length: PARAGRAPHS }, (_, p) => paragraph(c * PARAGRAPHS + p))),
})
const server = await startStaticServer()
const browser = await launchBrowser()
try {
  const { page } = await openApp(browser.context, server.origin, {
    storage: { 'iw-local-stories': '1', ...seeded.storage },
    path: '/',
  })
  await waitForMount(page)
  // Each round leaves the story first, so the page that is timed is a fresh one.
  const opens = []
  for (let round = 0; round < ROUNDS; round++) {
    await page.evaluate(() => { location.hash = '#/stories' })
    await page.locator('.ProseMirror').waitFor({ state: 'detached' })
    const started = Date.now()
    await page.evaluate((path) => { location.hash = `#${path}` }, `/stories/${seeded.storyId}`)
    await page.locator('.ProseMirror p').nth(PARAGRAPHS - 1).waitFor({ timeout: 30000 })
    opens.push(Date.now() - started)
  }

  const saves = []
  for (let round = 0; round < ROUNDS; round++) {
    await page.locator('.ProseMirror p').nth(round).click()
    await page.keyboard.press('End')
    await page.keyboard.type(' more')
    await page.locator('.save-chip', { hasText: 'Saving…' }).waitFor()
    saves.push(await page.evaluate(async () => {
      const started = performance.now()
      await window.__inkwoldBeforeClose()
      return performance.now() - started
    }))
    const chip = await page.locator('.save-chip').textContent()
    if (!chip.includes('Saved')) throw new Error(`the save ended "${chip}"`)
  }
  const stored = await page.evaluate((key) => localStorage.getItem(key)?.length ?? 0, `iw-wolds:${seeded.storyId}`)
  console.log(`story: ${CHAPTERS * PARAGRAPHS * WORDS} words in ${CHAPTERS} chapters, ${(stored / 1e6).toFixed(1)} MB stored (base64)`)
  console.log(`open to first chapter: median ${median(opens)} ms (${opens.join(', ')})`)
  console.log(`change report to "Saved": median ${median(saves).toFixed(1)} ms (${saves.map((v) => v.toFixed(1)).join(', ')})`)
} finally {
  await browser.close()
  await server.close()
}
