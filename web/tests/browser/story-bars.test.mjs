// The writing page's bars in the guest workspace: settings saved from the top and status bars survive a reload.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { seedGuestStory } from '../../workspace/story/testing/seed-guest-story.mjs'
import { waitForMount, useBrowserTestSite } from './setup.mjs'

const LOCAL_FLAG = { 'iw-local-stories': '1' }

describe('story page bars in the guest workspace', () => {
  const site = useBrowserTestSite({ sharedBrowser: true })

  const savedChip = (page) => page.locator('.save-chip', { hasText: /^\s*Saved\s*$/ })

  it('keeps the title, word goal, status and zoom across a reload; a finished story is read-only', async () => {
    const seeded = await seedGuestStory({ title: 'Salt', chapters: [['The tide came in.']] })
    const { page, consoleLines } = await site.browser.openApp({
      storage: { ...LOCAL_FLAG, ...seeded.storage },
      path: `/stories/${seeded.storyId}`,
    })
    await waitForMount(page)
    await page.locator('.ProseMirror').getByText('The tide came in.').waitFor({ timeout: 15000 })
    const title = page.getByLabel('Title', { exact: true })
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

    await page.keyboard.press('Control+Equal')
    await page.getByRole('button', { name: 'Zoom' }).filter({ hasText: '110%' }).waitFor({ timeout: 2000 })
    await page.getByRole('button', { name: 'Focus', exact: true }).click()
    await page.getByRole('button', { name: 'Exit focus mode' }).waitFor({ timeout: 2000 })
    assert.equal(await title.count(), 0, 'focus mode hides the top bar')
    await page.getByRole('button', { name: 'Exit focus mode' }).click()
    await title.waitFor({ timeout: 2000 })

    // Typing just before finishing: the read-only editor shows it too.
    await page.locator('.ProseMirror').getByText('The tide came in.').click()
    await page.keyboard.press('End')
    await page.keyboard.type(' Gulls followed.')
    await page.getByRole('button', { name: 'Status' }).click()
    await page.getByRole('listitem').filter({ hasText: 'Finished' }).click()
    await page.getByText('Finished — read-only').waitFor({ timeout: 5000 })
    await page.locator('.ProseMirror[contenteditable="false"]').getByText('The tide came in. Gulls followed.').waitFor({ timeout: 2000 })

    await page.reload()
    await waitForMount(page)
    await page.locator('.ProseMirror').getByText('The tide came in. Gulls followed.').waitFor({ timeout: 15000 })
    assert.equal(await page.getByLabel('Title', { exact: true }).inputValue(), 'Salt Flats')
    assert.equal(await page.getByLabel('Title', { exact: true }).getAttribute('readonly'), '')
    await page.getByText('Finished — read-only').waitFor({ timeout: 5000 })
    assert.match(await page.getByTitle('Word count and goal').textContent(), /6 \/ 1,000 words/)
    assert.equal(await page.locator('.ProseMirror').getAttribute('contenteditable'), 'false')
    assert.match(await page.getByRole('button', { name: 'Zoom' }).textContent(), /110%/)
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror'), [])
  })

  it('keeps synopses, notes and book metadata edited in the plan view across a reload', async () => {
    const seeded = await seedGuestStory({ chapters: [['The tide came in. It left salt. Gulls came.'], []] })
    const { page, consoleLines } = await site.browser.openApp({
      storage: { ...LOCAL_FLAG, ...seeded.storage },
      path: `/stories/${seeded.storyId}`,
    })
    await waitForMount(page)
    await page.locator('.ProseMirror').getByText('The tide came in.').waitFor({ timeout: 15000 })

    await page.getByRole('button', { name: 'Plan view' }).click()
    await page.getByText('“The tide came in. It left salt.…”').waitFor({ timeout: 5000 })
    await page.getByText('(nothing written yet)').waitFor({ timeout: 5000 })
    await page.getByLabel('Synopsis for Chapter 1').fill('The sea comes and goes.')
    await page.getByLabel('Research notes for Chapter 2').fill('Tide tables of 1890')
    await page.getByLabel('Genre').fill('Literary')
    await page.getByLabel('Author / pen name').click()
    await savedChip(page).waitFor({ timeout: 5000 })

    await page.reload()
    await waitForMount(page)
    await page.locator('.ProseMirror').getByText('The tide came in.').waitFor({ timeout: 15000 })
    await page.getByRole('button', { name: 'Plan view' }).click()
    await page.getByText('“The tide came in. It left salt.…”').waitFor({ timeout: 5000 })
    assert.equal(await page.getByLabel('Synopsis for Chapter 1').inputValue(), 'The sea comes and goes.')
    assert.equal(await page.getByLabel('Research notes for Chapter 2').inputValue(), 'Tide tables of 1890')
    assert.equal(await page.getByLabel('Genre').inputValue(), 'Literary')

    await page.getByRole('button', { name: 'Write Chapter 2' }).click()
    await page.locator('.ProseMirror').waitFor({ state: 'visible', timeout: 5000 })
    assert.equal(await page.getByLabel('Synopsis for Chapter 1').count(), 0)
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror'), [])
  })
})
