// The writing page in a browser's guest workspace: typing is saved block by block and a reload finds it.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { fileURLToPath } from 'node:url'
import { createServer } from 'vite'
import { launchBrowser, openApp, startStaticServer, waitForMount } from './harness.mjs'

const web = fileURLToPath(new URL('../../', import.meta.url))
const LOCAL_FLAG = { 'iw-local-stories': '1' }

/**
 * A guest story made by the app's own local story service in Node, over an in-memory store: the browser
 * storage entries that hold it, to seed a fresh page with.
 */
export async function seedGuestStory({ title = 'Salt', paragraphs = [] } = {}) {
  const vite = await createServer({
    root: web,
    configFile: false,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, watch: null },
    resolve: { alias: { '@shell': `${web}shell`, '@library': `${web}library`, '@workspace': `${web}workspace` } },
  })
  try {
    const { LocalStoryService } = await vite.ssrLoadModule('/library/services/local-story-service.ts')
    const { BrowserStoryBackend } = await vite.ssrLoadModule('/library/storage/browser-story-backend.ts')
    const model = await vite.ssrLoadModule('/library/model/index.ts')
    const items = new Map()
    const store = {
      getItem: (key) => items.get(key) ?? null,
      setItem: (key, value) => { items.set(key, value) },
      removeItem: (key) => { items.delete(key) },
      keys: () => [...items.keys()],
    }
    const service = new LocalStoryService(new BrowserStoryBackend(store), () => Date.now())
    const story = await service.createStory({ title })
    const chapterId = story.segments?.[0]?.id ?? (await service.fetchStory(story.id)).segments[0].id
    if (paragraphs.length > 0) {
      const { manifestId, counter } = await service.fetchChapterDoc(story.id, chapterId)
      const changed = await Promise.all(paragraphs.map(async (text) => {
        const node = { type: 'paragraph', attrs: { block_id: crypto.randomUUID() }, content: [{ type: 'text', text }] }
        return { blockId: node.attrs.block_id, wordCount: model.countWords(node), content: await model.sealContent(model.wrapContent(node), null) }
      }))
      await service.saveChapterEdit(story.id, chapterId, {
        order: changed.map((block) => block.blockId), changed, baseManifestId: manifestId, baseCounter: counter,
      })
    }
    return { storyId: story.id, chapterId, storage: Object.fromEntries(items) }
  } finally {
    await vite.close()
  }
}

const chipText = (page) => page.locator('.save-chip').textContent({ timeout: 1000 }).catch(() => null)

describe('story page in the guest workspace', () => {
  let server
  let browser

  before(async () => {
    server = await startStaticServer()
    browser = await launchBrowser()
  })

  after(async () => {
    await browser?.close()
    await server?.close()
  })

  it('saves what the author types and shows it again after a reload', async () => {
    const seeded = await seedGuestStory({ paragraphs: ['The tide came in.'] })
    const { page, consoleLines } = await openApp(browser.context, server.origin, {
      storage: { ...LOCAL_FLAG, ...seeded.storage },
      path: `/stories/${seeded.storyId}`,
    })
    await waitForMount(page)
    const text = page.locator('.ProseMirror')
    await text.getByText('The tide came in.').waitFor({ timeout: 15000 })
    assert.equal(await page.locator('.save-chip').count(), 0, 'no chip before the first change')

    await text.click()
    await page.keyboard.press('End')
    await page.keyboard.press('Control+End')
    await page.keyboard.press('Enter')
    await page.keyboard.type('It left salt on the stones.')
    await page.locator('.save-chip', { hasText: 'Saving…' }).waitFor({ timeout: 2000 })
    await page.locator('.save-chip', { hasText: 'Saved' }).waitFor({ timeout: 10000 })

    await page.reload()
    await waitForMount(page)
    await text.getByText('It left salt on the stones.').waitFor({ timeout: 15000 })
    assert.match(await text.textContent(), /The tide came in\.\s*It left salt on the stones\./)
    assert.equal(await chipText(page), null)
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror'), [])
  })

  it('shows "Story not found." for a story this device does not hold', async () => {
    const { page } = await openApp(browser.context, server.origin, { storage: LOCAL_FLAG, path: '/stories/no-such-story' })
    await waitForMount(page)
    await page.getByText('Story not found.').waitFor({ timeout: 15000 })
    assert.equal(await page.getByRole('link', { name: 'Back to My Stories' }).getAttribute('href'), '#/stories')
  })
})
