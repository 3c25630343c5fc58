// The writing page in a browser's guest workspace: typing is saved block by block and a reload finds it.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { seedGuestStory } from '../../workspace/story/testing/seed-guest-story.mjs'
import { waitForMount, useBrowserTestSite } from './setup.mjs'

const LOCAL_FLAG = { 'iw-local-stories': '1' }

const chipText = (page) => page.locator('.save-chip').textContent({ timeout: 1000 }).catch(() => null)

describe('story page in the guest workspace', () => {
  const site = useBrowserTestSite({ sharedBrowser: true })

  it('saves what the author types and shows it again after a reload', async () => {
    const seeded = await seedGuestStory({ chapters: [['The tide came in.']] })
    const { page, consoleLines } = await site.browser.openApp({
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
    await page.locator('.save-chip', { hasText: /^\s*Saving…\s*$/ }).waitFor({ timeout: 2000 })
    await page.locator('.save-chip', { hasText: /^\s*Saved\s*$/ }).waitFor({ timeout: 10000 })

    await page.reload()
    await waitForMount(page)
    await text.getByText('It left salt on the stones.').waitFor({ timeout: 15000 })
    assert.match(await text.textContent(), /The tide came in\.\s*It left salt on the stones\./)
    assert.equal(await chipText(page), null)
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror'), [])
  })

  it('says plainly when the browser\'s storage is full, keeping the text in the editor and the stored copy', async () => {
    const seeded = await seedGuestStory({ chapters: [['The tide came in.']] })
    const { page } = await site.browser.openApp({
      storage: { ...LOCAL_FLAG, ...seeded.storage },
      path: `/stories/${seeded.storyId}`,
    })
    await waitForMount(page)
    const text = page.locator('.ProseMirror')
    await text.getByText('The tide came in.').waitFor({ timeout: 15000 })
    const storyKey = `iw-wolds:${seeded.storyId}`
    const stored = await page.evaluate((key) => localStorage.getItem(key), storyKey)
    // Everything but a few thousand characters of the quota goes to another entry.
    await page.evaluate(() => {
      let room = 0
      for (let step = 1 << 24; step >= 1024; step >>= 1) {
        try {
          localStorage.setItem('iw-other', 'x'.repeat(room + step))
          room += step
        } catch {
          // too long: the next step tries half as much
        }
      }
      localStorage.setItem('iw-other', 'x'.repeat(room - 4096))
    })

    await text.click()
    await page.keyboard.press('Control+End')
    await page.evaluate(() => {
      const html = Array.from({ length: 300 }, (_, i) => `<p>Paragraph ${i + 1} of the long night at sea.</p>`).join('')
      const data = new DataTransfer()
      data.setData('text/html', html)
      document.querySelector('.ProseMirror').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
    })
    await page.locator('.save-chip', { hasText: /^\s*Save failed\s*$/ }).waitFor({ timeout: 10000 })
    await page.getByText('This browser\'s storage is full, so your latest changes are not saved.', { exact: false }).waitFor({ timeout: 2000 })
    assert.match(await text.textContent(), /Paragraph 300 of the long night at sea\./, 'the text stays in the editor')
    assert.equal(await page.evaluate((key) => localStorage.getItem(key), storyKey), stored, 'the stored copy is as it was')

    await page.reload()
    await waitForMount(page)
    await text.getByText('The tide came in.').waitFor({ timeout: 15000 })
    assert.equal(await page.getByText('Story not found.').count(), 0)
  })

  it('shows "Story not found." for a story this device does not hold', async () => {
    const { page } = await site.browser.openApp({ storage: LOCAL_FLAG, path: '/stories/no-such-story' })
    await waitForMount(page)
    await page.getByText('Story not found.').waitFor({ timeout: 15000 })
    assert.equal(await page.getByRole('link', { name: 'Back to My Stories' }).getAttribute('href'), '#/stories')
  })
})
