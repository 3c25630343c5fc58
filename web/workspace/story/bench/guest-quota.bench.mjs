// How large a guest story fits in a browser's local storage (Chromium). A guest story is stored whole, as base64
// text under one key, so it fits while that text and everything else stored fit the origin's quota. Measures the
// quota on an empty origin and searches the largest story of 100-word paragraphs whose stored text fits it; then
// stores that one and one 10,000 words larger in the page to confirm.
// Needs the built front end (scripts/build-web). Run: cd web && node workspace/story/bench/guest-quota.bench.mjs
import { launchBrowser, openApp, startStaticServer, waitForMount } from '../../../tests/browser/harness.mjs'
import { seedGuestStory } from '../testing/seed-guest-story.mjs'

const WORDS = 100
const PARAGRAPHS_PER_CHAPTER = 50
const words = ['salt', 'tide', 'harbour', 'lantern', 'rope', 'gull', 'stone', 'wind', 'night', 'keel']
const paragraph = (seed) => Array.from({ length: WORDS }, (_, i) => words[(seed * 7 + i * 3) % words.length]).join(' ')

/** A seeded story of `totalWords` words in chapters of 50 paragraphs: its id and its stored (base64) text. */
async function storyOf(totalWords) {
  const paragraphs = Math.ceil(totalWords / WORDS)
  const chapters = []
  for (let p = 0; p < paragraphs; p += PARAGRAPHS_PER_CHAPTER) {
    chapters.push(Array.from({ length: Math.min(PARAGRAPHS_PER_CHAPTER, paragraphs - p) }, (_, i) => paragraph(p + i)))
  }
  const seeded = await seedGuestStory({ title: 'Quota', chapters })
  return { id: seeded.storyId, text: seeded.storage[`iw-wolds:${seeded.storyId}`], storage: seeded.storage }
}

const server = await startStaticServer()
const browser = await launchBrowser()
try {
  const { page } = await openApp(browser.context, server.origin, { storage: { 'iw-local-stories': '1' }, path: '/stories' })
  await waitForMount(page)
  const quota = await page.evaluate(() => {
    localStorage.clear()
    let fits = 0
    for (let step = 1 << 25; step >= 1; step >>= 1) {
      try {
        localStorage.setItem('q', 'x'.repeat(fits + step))
        fits += step
      } catch {
        // too long: the next step tries half as much
      }
    }
    localStorage.removeItem('q')
    return fits + 1 // the key's one character counts too
  })

  const sample = await storyOf(100_000)
  console.log(`quota: ${quota.toLocaleString('en')} characters of local storage per origin (keys and values)`)
  console.log(`a 100,000-word story is stored as ${(sample.text.length / 1e6).toFixed(2)} million characters of base64`)

  // The largest story, to the nearest 10,000 words, whose stored entries fit an otherwise empty storage.
  const fits = (story) => Object.entries(story.storage).reduce((sum, [key, value]) => sum + key.length + value.length, 0)
    + 'iw-local-stories'.length + 1 <= quota
  let low = 100_000
  let high = 2_000_000
  while (high - low > 10_000) {
    const middle = Math.round((low + high) / 20_000) * 10_000
    if (fits(await storyOf(middle))) low = middle
    else high = middle
  }
  console.log(`largest guest story that fits an otherwise empty storage: about ${low.toLocaleString('en')} words ` +
    `(${(low / WORDS).toLocaleString('en')} paragraphs of ${WORDS} words)`)

  // Confirmation in the page: the story of that size is stored, one 10,000 words larger is refused.
  for (const size of [low, high]) {
    const story = await storyOf(size)
    const stored = await page.evaluate(({ storage }) => {
      localStorage.clear()
      localStorage.setItem('iw-local-stories', '1')
      try {
        for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value)
        return true
      } catch {
        return false
      }
    }, { storage: story.storage })
    console.log(`  ${size.toLocaleString('en')} words (${(story.text.length / 1e6).toFixed(2)} million characters): ` +
      (stored ? 'stored' : 'refused'))
  }
} finally {
  await browser.close()
  await server.close()
}
