// The writing page for a signed-in author, against the Auth emulator and the service stand-in: saves reach the
// service, an offline save waits in the draft cache and is replayed when the network comes back, and a save that
// meets another window's newer chapter keeps the author's version as a conflict copy.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { useBrowserTestSite, waitForMount } from './setup.mjs'

const site = useBrowserTestSite({ accounts: true })

let accounts = 0

/** A new account with one story of one chapter, made through the service. */
async function accountWithStory() {
  accounts += 1
  const account = await site.createAccount({ email: `novelist${accounts}@example.com`, displayName: `Novelist ${accounts}` })
  return { ...account, ...(await site.createStory(account)) }
}

async function openStory(browser, account, { draftCache = true, editor = true } = {}) {
  const opened = await browser.openApp({
    path: `/stories/${account.storyId}`, as: account, storage: draftCache ? { 'iw-draft-cache': '1' } : {},
  })
  await waitForMount(opened.page)
  if (editor) await opened.page.locator('.ProseMirror').waitFor({ timeout: 20000 })
  return opened
}

async function typeAtEnd(page, text) {
  await page.locator('.ProseMirror').click()
  await page.keyboard.press('Control+End')
  await page.keyboard.type(text)
}

/** Waits for the chip to say exactly `text` (a text match alone would find "Saved" in "saved locally"). */
const chip = (page, text, timeout = 15000) =>
  page.locator('.save-chip', { hasText: new RegExp(`^\\s*${text}\\s*$`) }).waitFor({ timeout })
const serverPack = (account) => site.standin.state.stories.get(account.storyId).chapters.get(account.chapterId).pack

describe('story page for a signed-in author', () => {
  it('opens a new story at its first chapter, and a story without chapters at the rail\'s add control', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await site.createAccount({ email: 'newcomer@example.com', displayName: 'Newcomer' })
      const story = await site.callService(account, 'stories', { title: 'Harbour' })
      const { page } = await openStory(browser, { ...account, storyId: story.id })
      await page.locator('.chapter-pane .v-list-item', { hasText: 'Chapter 1' }).waitFor({ timeout: 10000 })
      assert.equal(site.standin.state.stories.get(story.id).order.length, 1)

      const bare = { format: 'inkwold-story', version: 3, story: { title: 'Bare' }, chapters: [] }
      const empty = await site.callService(account, 'stories/import', { bundle: bare })
      const opened = await openStory(browser, { ...account, storyId: empty.id }, { editor: false })
      const add = opened.page.getByRole('button', { name: 'Add chapter' })
      await add.waitFor({ timeout: 20000 })
      await add.click()
      await opened.page.locator('.ProseMirror').waitFor({ timeout: 20000 })
    } finally {
      await browser.close()
    }
  })

  it('saves to the service and finds the text again after a reload', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await accountWithStory()
      const { page } = await openStory(browser, account)
      await typeAtEnd(page, 'Ropes creaked all night.')
      await chip(page, 'Saving…', 2000)
      await chip(page, 'Saved')
      assert.equal(serverPack(account).manifests.find((manifest) => manifest.is_active).save_counter, 1)

      await page.reload()
      await page.locator('.ProseMirror', { hasText: 'Ropes creaked all night.' }).waitFor({ timeout: 20000 })
    } finally {
      await browser.close()
    }
  })

  it('queues a save made offline and replays it when the network comes back', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await accountWithStory()
      const { page } = await openStory(browser, account)
      await browser.setOffline(true)
      await typeAtEnd(page, 'Written with no signal.')
      await chip(page, 'Offline — saved locally')
      await page.getByText('Offline — showing your local draft.', { exact: false }).waitFor()
      assert.equal(serverPack(account).manifests[0].save_counter, 0)

      await typeAtEnd(page, ' Still none.')
      await chip(page, 'Saving…', 2000)
      await chip(page, 'Offline — saved locally')

      await browser.setOffline(false)
      await chip(page, 'Saved')
      assert.equal(serverPack(account).manifests.find((manifest) => manifest.is_active).save_counter, 2)
      assert.equal(serverPack(account).manifests.length, 1, 'no conflict copy for an unchanged server')

      await page.reload()
      await page.locator('.ProseMirror', { hasText: 'Written with no signal. Still none.' }).waitFor({ timeout: 20000 })
    } finally {
      await browser.close()
    }
  })

  it('sends saves left queued by an earlier visit before it opens the chapter', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await accountWithStory()
      const first = await openStory(browser, account)
      await browser.setOffline(true)
      await typeAtEnd(first.page, 'Queued before closing.')
      await chip(first.page, 'Offline — saved locally')
      await first.page.close()
      await browser.setOffline(false)

      const second = await openStory(browser, account)
      await second.page.locator('.ProseMirror', { hasText: 'Queued before closing.' }).waitFor({ timeout: 20000 })
      assert.equal(serverPack(account).manifests.find((manifest) => manifest.is_active).save_counter, 1)
      assert.equal(await second.page.getByText('Offline — showing your local draft.', { exact: false }).count(), 0)
    } finally {
      await browser.close()
    }
  })

  it('keeps a save the service refused and sends it with the next one', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await accountWithStory()
      const { page } = await openStory(browser, account)
      site.standin.faults.set('saveChapterPack', { status: 500, times: 1 })
      await typeAtEnd(page, 'Refused once.')
      await chip(page, 'Save failed')
      assert.equal(serverPack(account).manifests[0].save_counter, 0)

      await typeAtEnd(page, ' Then accepted.')
      await chip(page, 'Saved')
      const manifests = serverPack(account).manifests
      assert.deepEqual(manifests.map((manifest) => [manifest.is_active, manifest.save_counter]), [[true, 2]], 'no false conflict')
      await page.reload()
      await page.locator('.ProseMirror', { hasText: 'Refused once. Then accepted.' }).waitFor({ timeout: 20000 })
    } finally {
      site.standin.faults.clear()
      await browser.close()
    }
  })

  it('says a dropped save failed when there is no draft cache to keep it, and sends it with the next one', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await accountWithStory()
      const { page } = await openStory(browser, account, { draftCache: false })
      site.standin.faults.set('saveChapterPack', { drop: true, times: 1 })
      await typeAtEnd(page, 'Dropped once.')
      await chip(page, 'Save failed')
      assert.equal(await page.getByText('Offline — showing your local draft.', { exact: false }).count(), 0)

      await typeAtEnd(page, ' Then kept.')
      await chip(page, 'Saved')
      await page.reload()
      await page.locator('.ProseMirror', { hasText: 'Dropped once. Then kept.' }).waitFor({ timeout: 20000 })
    } finally {
      site.standin.faults.clear()
      await browser.close()
    }
  })

  it('keeps the author\'s version as a conflict copy when another window saved first', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await accountWithStory()
      const first = await openStory(browser, account)
      const second = await openStory(browser, account)
      await typeAtEnd(first.page, 'From the first window.')
      await chip(first.page, 'Saved')

      await typeAtEnd(second.page, 'From the second window.')
      await chip(second.page, 'Save failed')
      await second.page.getByText('Your version was kept as a conflict copy', { exact: false }).waitFor({ timeout: 15000 })
      await second.page.locator('.ProseMirror', { hasText: 'From the first window.' }).waitFor({ timeout: 15000 })

      const manifests = serverPack(account).manifests
      assert.equal(manifests.filter((manifest) => manifest.is_active).length, 1)
      const copy = manifests.find((manifest) => manifest.name.startsWith('conflict '))
      assert.ok(copy && !copy.is_active, JSON.stringify(manifests.map((manifest) => manifest.name)))
    } finally {
      await browser.close()
    }
  })

  it('opens a chapter with its queued save while the service refuses it, so typing after a reload loses neither text', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await accountWithStory()
      const { page } = await openStory(browser, account)
      await browser.setOffline(true)
      await typeAtEnd(page, 'Typed on the train.')
      await chip(page, 'Offline — saved locally')

      // The connection returns, but the service refuses the queued save for a while.
      site.standin.faults.set('saveChapterPack', { status: 500 })
      await browser.setOffline(false)
      await page.reload()
      await page.locator('.ProseMirror', { hasText: 'Typed on the train.' }).waitFor({ timeout: 20000 })
      await typeAtEnd(page, ' Typed at home.')
      await chip(page, 'Save failed')

      site.standin.faults.clear()
      await page.reload()
      await page.locator('.ProseMirror', { hasText: 'Typed on the train. Typed at home.' }).waitFor({ timeout: 20000 })
      assert.equal(serverPack(account).manifests.filter((manifest) => manifest.is_active).length, 1)
    } finally {
      site.standin.faults.clear()
      await browser.close()
    }
  })

  it('saves what was typed while the story was being finished', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await accountWithStory()
      const { page } = await openStory(browser, account)
      await typeAtEnd(page, 'The last chapter.')
      await chip(page, 'Saved')

      site.standin.faults.set('saveStoryMeta', { delay: 2000, times: 1 })
      await page.getByRole('button', { name: 'Status' }).click()
      await page.getByRole('listitem').filter({ hasText: 'Finished' }).click()
      await typeAtEnd(page, ' The very last line.')
      await page.getByText('Finished — read-only').waitFor({ timeout: 10000 })
      await chip(page, 'Saved')

      await page.reload()
      await page.locator('.ProseMirror', { hasText: 'The last chapter. The very last line.' }).waitFor({ timeout: 20000 })
    } finally {
      site.standin.faults.clear()
      await browser.close()
    }
  })

  it('without a draft cache, sends a save that failed offline when the connection returns, and asks before leaving unsaved text', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await accountWithStory()
      const { page } = await openStory(browser, account, { draftCache: false })
      await browser.setOffline(true)
      await typeAtEnd(page, 'Typed on the ferry.')
      await chip(page, 'Save failed')

      await browser.setOffline(false)
      await chip(page, 'Saved')
      assert.equal(serverPack(account).manifests.find((manifest) => manifest.is_active).save_counter, 1)

      await typeAtEnd(page, ' Not stored yet.')
      const asked = new Promise((resolve) => page.once('dialog', resolve))
      await page.close({ runBeforeUnload: true })
      const dialog = await asked
      assert.equal(dialog.type(), 'beforeunload')
      await dialog.dismiss()
      await chip(page, 'Saved')
      await page.reload()
      await page.locator('.ProseMirror', { hasText: 'Typed on the ferry. Not stored yet.' }).waitFor({ timeout: 20000 })
    } finally {
      await browser.close()
    }
  })

  it('keeps the chapter whole when a split cannot add the new chapter', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await accountWithStory()
      const { page } = await openStory(browser, account)
      await typeAtEnd(page, 'The first half.')
      await page.keyboard.press('Enter')
      await page.keyboard.type('The second half.')
      await chip(page, 'Saved')

      site.standin.faults.set('addSegment', { status: 500, times: 1 })
      await page.locator('.ProseMirror').getByText('The second half.').click()
      await page.keyboard.press('Home')
      await page.keyboard.press('Control+Enter')
      await chip(page, 'Save failed')

      await page.reload()
      await page.locator('.ProseMirror', { hasText: 'The second half.' }).waitFor({ timeout: 20000 })
      await page.locator('.ProseMirror', { hasText: 'The first half.' }).waitFor({ timeout: 5000 })
    } finally {
      site.standin.faults.clear()
      await browser.close()
    }
  })
})
