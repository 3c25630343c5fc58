// The writing page's bars in the guest workspace: settings saved from the top and status bars survive a reload.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { seedGuestStory } from '../../workspace/story/testing/seed-guest-story.mjs'
import { launchBrowser, openApp, startStaticServer, waitForMount } from './harness.mjs'

const LOCAL_FLAG = { 'iw-local-stories': '1' }

describe('story page bars in the guest workspace', () => {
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

  const savedChip = (page) => page.locator('.save-chip', { hasText: /^\s*Saved\s*$/ })

  it('keeps the title, word goal and status across a reload; a finished story is read-only', async () => {
    const seeded = await seedGuestStory({ title: 'Salt', chapters: [['The tide came in.']] })
    const { page, consoleLines } = await openApp(browser.context, server.origin, {
      storage: { ...LOCAL_FLAG, ...seeded.storage },
      path: `/stories/${seeded.storyId}`,
    })
    await waitForMount(page)
    await page.locator('.ProseMirror').getByText('The tide came in.').waitFor({ timeout: 15000 })
    const title = page.getByLabel('Title')
    assert.equal(await title.inputValue(), 'Salt')

    await title.fill('Salt Flats')
    await title.press('Enter')
    await savedChip(page).waitFor({ timeout: 5000 })

    await page.getByTitle('Word count and goal').click()
    const goal = page.getByLabel('Word goal')
    await goal.fill('1000')
    await goal.press('Enter')
    await page.getByTitle('Word count and goal').filter({ hasText: '4 / 1,000 words' }).waitFor({ timeout: 5000 })
    await page.keyboard.press('Escape')

    await page.getByRole('button', { name: 'Status' }).click()
    await page.getByRole('listitem').filter({ hasText: 'Finished' }).click()
    await page.getByText('Finished — read-only').waitFor({ timeout: 5000 })

    await page.reload()
    await waitForMount(page)
    await page.locator('.ProseMirror').getByText('The tide came in.').waitFor({ timeout: 15000 })
    assert.equal(await page.getByLabel('Title').inputValue(), 'Salt Flats')
    assert.equal(await page.getByLabel('Title').getAttribute('readonly'), '')
    await page.getByText('Finished — read-only').waitFor({ timeout: 5000 })
    assert.match(await page.getByTitle('Word count and goal').textContent(), /4 \/ 1,000 words/)
    assert.equal(await page.locator('.ProseMirror').getAttribute('contenteditable'), 'false')
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror'), [])
  })
})
