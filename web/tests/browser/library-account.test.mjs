// The story library of a signed-in author with the guest workspace on this device: a device story uploaded to
// the account and an account story moved to this device, against the service stand-in and the Auth emulator.
// A refused step keeps the story where it was, and a story with saves still queued here is not moved.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { Document, HeadingLevel, Packer, Paragraph } from 'docx'
import { persistedUser, sessionKey, useBrowserTestSite, waitForMount, waitForRoute } from './setup.mjs'

const REFUSED = 'Fault switched on for this route'

const site = useBrowserTestSite({ accounts: true })

async function wordFile() {
  const children = ['Spring', 'Autumn'].flatMap((title) => [
    new Paragraph({ text: title, heading: HeadingLevel.HEADING_1 }),
    new Paragraph(`What happened in ${title}.`),
  ])
  return Buffer.from(await Packer.toBuffer(new Document({ sections: [{ children }] })))
}

const accountStories = (uid) => [...site.standin.state.stories.values()].filter((story) => story.owner_uid === uid)
const deviceIndex = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('iw-wolds:index') ?? '[]'))

async function reloadLibrary(page) {
  await page.evaluate(() => { window.location.hash = '#/stories' })
  await page.reload()
  await waitForMount(page)
  await waitForRoute(page, '/stories')
  await page.getByText('My Stories').waitFor()
}

/** The library row of a story: the account group's unless `device`. */
function row(page, title, { device = false } = {}) {
  return page.locator('.story-library__story', { hasText: title })
    .filter({ has: page.locator(device ? '.mdi-laptop' : '.mdi-book-open-page-variant-outline') })
}

describe('story library of a signed-in author', () => {
  it('uploads a device story and moves it back, keeping it where it was when a step is refused', async () => {
    const browser = await site.launchBrowser()
    try {
      // As a guest, import a Word document: a story on this device.
      const { page, consoleLines } = await browser.openApp({ path: '/stories', storage: { 'iw-local-stories': '1' } })
      await waitForMount(page)
      await page.locator('.story-library input[type=file]').setInputFiles({ name: 'Seasons.docx', mimeType: 'application/octet-stream', buffer: await wordFile() })
      await page.getByText('2 chapters:').waitFor()
      await page.getByRole('button', { name: 'Import', exact: true }).last().click()
      await page.waitForFunction(() => /^#\/stories\/[0-9a-f-]{36}$/.test(window.location.hash))
      const [deviceId] = await deviceIndex(page)

      // Sign in (with the draft cache on): the story shows under "On this device".
      const account = await site.createAccount({ email: 'mover@example.com', displayName: 'Mo Ver' })
      await page.evaluate(({ key, value }) => {
        localStorage.setItem(key, value)
        localStorage.setItem('iw-draft-cache', '1')
      }, { key: sessionKey(site.config.apiKey), value: persistedUser(account, site.config.apiKey) })
      await reloadLibrary(page)
      await row(page, 'Seasons', { device: true }).waitFor()
      assert.equal(await page.getByText('Guest mode', { exact: false }).count(), 0)

      // A refused import leaves the device story alone and says why.
      site.standin.faults.set('importStory', { status: 500, times: 1 })
      await page.getByRole('button', { name: 'Upload Seasons to my account' }).click()
      await page.getByText(REFUSED).waitFor()
      assert.deepEqual(accountStories(account.uid), [])
      assert.deepEqual(await deviceIndex(page), [deviceId])

      await page.getByRole('button', { name: 'Upload Seasons to my account' }).click()
      await row(page, 'Seasons').waitFor()
      await row(page, 'Seasons', { device: true }).waitFor({ state: 'detached' })
      assert.equal(await page.getByText(REFUSED).count(), 0)
      const [uploaded] = accountStories(account.uid)
      assert.equal(uploaded.title, 'Seasons')
      assert.deepEqual(uploaded.order.map((id) => uploaded.chapters.get(id).record.title), ['Spring', 'Autumn'])
      assert.deepEqual(await deviceIndex(page), [])

      // Saves still queued on this device keep the story in the account.
      const draftKey = `iw-drafts:drafts/${account.uid}/${uploaded.id}.json`
      const pendingDraft = {
        version: 2, cached_at: Date.now(), story: { id: uploaded.id, segment_order: uploaded.order }, contents: {},
        pending: [{ segment_id: uploaded.order[0], pack: {}, base: { manifestId: 'm', counter: 0 }, word_count: 3, queued_at: Date.now() }],
        pending_story_pack: null,
      }
      await page.evaluate(({ key, value }) => localStorage.setItem(key, value), { key: draftKey, value: JSON.stringify(pendingDraft) })
      await reloadLibrary(page)
      await page.getByRole('img', { name: 'Seasons has unsynced changes' }).waitFor()
      await page.getByRole('button', { name: 'Move Seasons to this device' }).click()
      await page.getByRole('button', { name: 'Move to this device', exact: true }).click()
      await page.getByText('has changes on this device that are not yet synced', { exact: false }).waitFor()
      assert.equal(accountStories(account.uid).length, 1)
      assert.deepEqual(await deviceIndex(page), [])

      // A refused export keeps the account story, and nothing lands on the device.
      await page.evaluate((key) => localStorage.removeItem(key), draftKey)
      await reloadLibrary(page)
      site.standin.faults.set('exportStory', { status: 503, times: 1 })
      await page.getByRole('button', { name: 'Move Seasons to this device' }).click()
      await page.getByRole('button', { name: 'Move to this device', exact: true }).click()
      await page.getByText(REFUSED).waitFor()
      assert.equal(accountStories(account.uid).length, 1)
      assert.deepEqual(await deviceIndex(page), [])

      // The move itself: off the account, onto the device, and no longer the account's last story.
      await page.evaluate(({ uid, id }) => localStorage.setItem(`iw-last-story:${uid}`, id), { uid: account.uid, id: uploaded.id })
      await page.getByRole('button', { name: 'Move Seasons to this device' }).click()
      await page.getByRole('button', { name: 'Move to this device', exact: true }).click()
      await row(page, 'Seasons', { device: true }).waitFor()
      await row(page, 'Seasons').waitFor({ state: 'detached' })
      assert.deepEqual(accountStories(account.uid), [])
      assert.equal((await deviceIndex(page)).length, 1)
      assert.equal(await page.evaluate((uid) => localStorage.getItem(`iw-last-story:${uid}`), account.uid), null)
      assert.equal(await page.locator('.story-library__story[href$="?local=1"]').count(), 1)

      // A refused deletion keeps the story and tells the author in the dialog, which stays open.
      await page.getByRole('button', { name: 'Upload Seasons to my account' }).click()
      await row(page, 'Seasons').waitFor()
      site.standin.faults.set('deleteStory', { status: 500, times: 1 })
      await page.getByRole('button', { name: 'Delete Seasons' }).click()
      await page.getByRole('button', { name: 'Delete', exact: true }).click()
      await page.locator('.v-dialog').getByText(REFUSED).waitFor()
      await page.getByRole('button', { name: 'Cancel' }).click()
      await row(page, 'Seasons').waitFor()
      assert.equal(accountStories(account.uid).length, 1)

      assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror'), [])
    } finally {
      await browser.close()
    }
  })
})
