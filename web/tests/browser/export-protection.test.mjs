// Protection and export on the writing page of a guest story in a browser: protect it, reload (the key is gone),
// unlock it, and export it as Markdown through an ordinary download.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import { seedGuestStory } from '../../workspace/story/testing/seed-guest-story.mjs'
import { waitForMount, useBrowserTestSite } from './setup.mjs'

const LOCAL_FLAG = { 'iw-local-stories': '1' }
const PASSWORD = 'correct horse battery'

describe('story protection and export in the guest workspace', () => {
  const site = useBrowserTestSite({ sharedBrowser: true })

  it('protects a story, unlocks it after a reload and exports it as Markdown', async () => {
    const seeded = await seedGuestStory({ title: 'Salt / Sea', chapters: [['The tide came in.', 'It left salt on the stones.']] })
    const { page, consoleLines } = await site.browser.openApp({
      storage: { ...LOCAL_FLAG, ...seeded.storage },
      path: `/stories/${seeded.storyId}`,
    })
    await waitForMount(page)
    const text = page.locator('.ProseMirror')
    await text.getByText('The tide came in.').waitFor({ timeout: 15000 })

    await page.getByRole('button', { name: 'Protection' }).click()
    const protection = page.locator('.v-overlay__content', { hasText: 'Story protection' })
    await protection.getByLabel('Story password', { exact: true }).fill(PASSWORD)
    await protection.getByLabel('Confirm password').fill(PASSWORD)
    await protection.getByRole('button', { name: 'Encrypt story' }).click()
    await protection.waitFor({ state: 'hidden', timeout: 20000 })

    await page.reload()
    await waitForMount(page)
    const unlock = page.locator('.v-overlay__content', { hasText: 'Unlock \u201cSalt / Sea\u201d' })
    await unlock.waitFor({ timeout: 15000 })
    assert.equal(await text.count(), 0, 'no chapter shows while the story is locked')
    const field = unlock.getByLabel('Story password')
    await field.fill('not the password')
    await field.press('Enter')
    await unlock.getByText('Wrong password.').waitFor({ timeout: 15000 })
    await field.fill(PASSWORD)
    await field.press('Enter')
    await text.getByText('It left salt on the stones.').waitFor({ timeout: 15000 })

    await page.getByRole('button', { name: 'Export' }).click()
    const downloading = page.waitForEvent('download', { timeout: 15000 })
    await page.locator('.v-overlay__content .v-list-item', { hasText: 'Markdown (.md)' }).click()
    const download = await downloading
    assert.equal(download.suggestedFilename(), 'Salt_Sea.md')
    assert.equal(await readFile(await download.path(), 'utf8'), '# Chapter 1\n\nThe tide came in.\n\nIt left salt on the stones.\n')
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror' || line.type === 'error'), [])
  })
})
