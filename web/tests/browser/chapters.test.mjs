// Chapters on the writing page. In a browser's guest workspace: add, switch, rename and reorder, and a reload
// finds every change; a split at the caret stores both halves. For a signed-in author: front matter from a
// template and the bin reach the service.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { seedGuestStory } from '../../workspace/story/testing/seed-guest-story.mjs'
import { useBrowserTestSite, waitForMount } from './setup.mjs'

const LOCAL_FLAG = { 'iw-local-stories': '1' }

describe('chapters in the guest workspace', () => {
  const site = useBrowserTestSite({ sharedBrowser: true })

  it('adds, switches, renames, reorders and splits chapters, and a reload finds them all', async () => {
    const seeded = await seedGuestStory({ chapters: [['The tide came in.', 'It left salt behind.'], ['Gulls over the harbour.']] })
    const { page, consoleLines } = await site.browser.openApp({
      storage: { ...LOCAL_FLAG, ...seeded.storage },
      path: `/stories/${seeded.storyId}`,
    })
    await waitForMount(page)
    const text = page.locator('.ProseMirror')
    const rail = page.locator('.chapter-pane')
    const rows = rail.locator('.chapter-row .v-list-item-title')
    const heading = page.getByRole('textbox', { name: 'Chapter title', exact: true })
    const saved = () => page.locator('.save-chip', { hasText: /^\s*Saved\s*$/ }).waitFor({ timeout: 10000 })
    await text.getByText('The tide came in.').waitFor({ timeout: 15000 })
    assert.deepEqual(await rows.allTextContents(), ['Chapter 1', 'Chapter 2'])

    // A new chapter opens at once, empty, and takes what the author types.
    await page.getByRole('button', { name: 'Add chapter' }).click()
    await rows.nth(2).getByText('New Chapter').waitFor({ timeout: 10000 })
    await page.waitForFunction(() => document.querySelector('input[aria-label="Chapter title"]')?.value === 'New Chapter')
    await text.click()
    await page.keyboard.type('Salt on the stones.')
    await saved()

    // Renamed in its heading; the rail follows.
    await heading.fill('Low Water')
    await heading.press('Enter')
    await rows.nth(2).getByText('Low Water').waitFor({ timeout: 10000 })

    // Switching shows the other chapter's text and title.
    await rows.getByText('Chapter 2').click()
    await text.getByText('Gulls over the harbour.').waitFor({ timeout: 10000 })
    assert.equal(await heading.inputValue(), 'Chapter 2')

    // Up one place with the row's button, then the first chapter dragged onto the last row.
    const lowWater = rail.locator('.chapter-row', { hasText: 'Low Water' })
    await lowWater.hover()
    await lowWater.getByRole('button', { name: 'Move chapter up' }).click()
    assert.deepEqual(await rows.allTextContents(), ['Chapter 1', 'Low Water', 'Chapter 2'])
    await rail.locator('.chapter-row').nth(0).dragTo(rail.locator('.chapter-row').nth(2))
    assert.deepEqual(await rows.allTextContents(), ['Low Water', 'Chapter 2', 'Chapter 1'])

    // The story's operations run one after another: once this rename is stored, so are the orders before it.
    await heading.fill('Harbour')
    await heading.press('Enter')
    await rows.nth(1).getByText('Harbour').waitFor({ timeout: 10000 })

    await page.reload()
    await waitForMount(page)
    await text.getByText('Salt on the stones.').waitFor({ timeout: 15000 })
    assert.deepEqual(await rows.allTextContents(), ['Low Water', 'Harbour', 'Chapter 1'])
    assert.equal(await heading.inputValue(), 'Low Water')
    await rows.getByText('Chapter 1').click()
    await text.getByText('The tide came in.').waitFor({ timeout: 10000 })

    // Split before the second paragraph: it opens as a new chapter right after, and the first half stays behind.
    await text.getByText('It left salt behind.').click()
    await page.keyboard.press('Home')
    await page.keyboard.press('Control+Enter')
    await rows.nth(3).getByText('New Chapter').waitFor({ timeout: 10000 })
    await text.getByText('It left salt behind.').waitFor({ timeout: 10000 })
    assert.doesNotMatch(await text.textContent(), /The tide came in/)
    await rows.getByText('Chapter 1').click()
    await text.getByText('The tide came in.').waitFor({ timeout: 10000 })
    assert.doesNotMatch(await text.textContent(), /salt behind/)
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror'), [])
  })
})

describe('chapters of a signed-in author', () => {
  const site = useBrowserTestSite({ accounts: true, sharedBrowser: true })

  it('adds a title page from its template and bins a chapter, both kept by the service', async () => {
    const account = await site.createAccount({ email: 'rail@example.com', displayName: 'Rail Writer' })
    const { storyId } = await site.createStory(account)
    const stored = () => site.standin.state.stories.get(storyId)

    const { page, consoleLines } = await site.browser.openApp({ path: `/stories/${storyId}`, as: account })
    await waitForMount(page)
    const rail = page.locator('.chapter-pane')
    const text = page.locator('.ProseMirror')
    await text.waitFor({ timeout: 20000 })

    await page.getByRole('button', { name: 'Add front matter' }).click()
    await page.getByRole('listitem').filter({ hasText: 'Title Page (book)' }).click()
    await text.locator('[data-meta-field="title"]', { hasText: 'Harbour' }).waitFor({ timeout: 15000 })
    await page.locator('.save-chip', { hasText: /^\s*Saved\s*$/ }).waitFor({ timeout: 15000 })
    const [pageId] = stored().order
    assert.equal(stored().chapters.get(pageId).record.kind, 'front-matter')
    assert.equal(stored().chapters.get(pageId).pack.manifests.find((manifest) => manifest.is_active).save_counter, 1)

    await page.getByRole('button', { name: 'Add chapter' }).click()
    await rail.locator('.chapter-row', { hasText: 'New Chapter' }).waitFor({ timeout: 10000 })
    const added = rail.locator('.chapter-row', { hasText: 'New Chapter' })
    await added.hover()
    await added.getByRole('button', { name: 'Delete New Chapter' }).click()
    await page.getByRole('button', { name: 'Delete', exact: true }).click()
    await rail.getByRole('button', { name: 'Recently deleted (1)' }).waitFor({ timeout: 10000 })
    assert.equal(stored().order.length, 2)

    await page.reload()
    await waitForMount(page)
    await text.locator('[data-meta-field="title"]', { hasText: 'Harbour' }).waitFor({ timeout: 20000 })
    assert.deepEqual(await rail.locator('.v-list-item-title').allTextContents(), ['Title Page', 'Chapter 1'])
    await rail.getByRole('button', { name: 'Recently deleted (1)' }).waitFor()
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror'), [])
  })

  it('sends a chapter title once when Enter commits it, and once more when it changes again', async () => {
    const account = await site.createAccount({ email: 'titles@example.com', displayName: 'Title Writer' })
    const { storyId, chapterId } = await site.createStory(account)
    // A browser of its own, signed in as this author only.
    const browser = await site.launchBrowser()
    const { page } = await browser.openApp({ path: `/stories/${storyId}`, as: account })
    await waitForMount(page)
    await page.locator('.ProseMirror').waitFor({ timeout: 20000 })
    const titleSaves = []
    page.on('request', (request) => {
      if (request.method() === 'POST' && new URL(request.url()).pathname.endsWith(`/segments/${chapterId}`)) titleSaves.push(request.postDataJSON())
    })
    // A service slow to answer: the author presses Enter and moves on before the title is stored.
    await page.route(`**/segments/${chapterId}`, async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 800))
      await route.fallback()
    })
    const heading = page.getByRole('textbox', { name: 'Chapter title', exact: true })
    const rail = page.locator('.chapter-pane')

    await heading.fill('Low Water')
    await heading.press('Enter')
    await page.locator('.ProseMirror').click()
    await rail.getByText('Low Water').waitFor({ timeout: 10000 })
    await heading.fill('High Water')
    await page.locator('.ProseMirror').click()
    await rail.getByText('High Water').waitFor({ timeout: 10000 })
    await page.locator('.save-chip', { hasText: /^\s*Saved\s*$/ }).waitFor({ timeout: 10000 })
    assert.deepEqual(titleSaves, [{ title: 'Low Water' }, { title: 'High Water' }])
  })
})
