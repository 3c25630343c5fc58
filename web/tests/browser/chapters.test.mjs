// Chapters on the writing page in a browser's guest workspace: add, switch, rename and reorder, and a reload
// finds every change; a split at the caret stores both halves.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { seedGuestStory } from '../../workspace/story/testing/seed-guest-story.mjs'
import { launchBrowser, openApp, startStaticServer, waitForMount } from './harness.mjs'

const LOCAL_FLAG = { 'iw-local-stories': '1' }

describe('chapters in the guest workspace', () => {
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

  it('adds, switches, renames, reorders and splits chapters, and a reload finds them all', async () => {
    const seeded = await seedGuestStory({ chapters: [['The tide came in.', 'It left salt behind.'], ['Gulls over the harbour.']] })
    const { page, consoleLines } = await openApp(browser.context, server.origin, {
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
