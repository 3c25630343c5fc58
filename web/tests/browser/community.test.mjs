// Friends, sharing and the reader for signed-in writers, against the Auth emulator and the service stand-in: two
// writers become friends through a request and its acceptance, one shares a story with the other, who finds it
// under "Shared with Me", reads it and leaves a note; a share link opens the story with its token and only then;
// the bell shows notifications and drops them when dismissed or made moot.
import { before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { gzipSync } from 'node:zlib'
import { useBrowserTestSite, waitForMount, waitForRoute } from './setup.mjs'

const STORY_TEXT = 'Fog came in over the harbour wall.'

const site = useBrowserTestSite({ accounts: true, sharedBrowser: true })
let author
let reader
let shareLink
let page = null

/** A story of one chapter holding one paragraph, made through the service and stored as the page would store it. */
async function storyWithText(account) {
  const { storyId, chapterId } = await site.createStory(account)
  const block = { type: 'paragraph', attrs: { block_id: '6f1c0f5e-9a36-4d43-9d6b-1f0a1c2b3d4e' }, content: [{ type: 'text', text: STORY_TEXT }] }
  const content = { format: 'prosemirror', schema: 'inkwold-4', version: 1, doc: block }
  const sealed = {
    format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'none',
    data: gzipSync(Buffer.from(JSON.stringify(content))).toString('base64'),
  }
  const stored = site.standin.state.stories.get(storyId).chapters.get(chapterId)
  const { pack } = stored
  stored.record.word_count = 7
  pack.manifests[0].entries = [{ block_id: block.attrs.block_id, rev_no: 0 }]
  pack.revisions = [{
    block_id: block.attrs.block_id, rev_no: 0, content: sealed, created_in_phase: 'drafting',
    created_at: 1, last_edited_at: 1, settled_at: null, word_count: 7,
  }]
  return storyId
}

/** Drops the provider's copy of the last sign-in, which it keeps in IndexedDB ahead of the seeded storage. */
const forgetLastSignIn = (tab) => tab.addInitScript(() => indexedDB.deleteDatabase('firebaseLocalStorageDb'))

/**
 * The app signed in as `account`, in a new tab that replaces the last one. The writers take turns at one browser
 * (one launch instead of one per writer), as if they shared a computer.
 */
async function openAs(account, path) {
  await page?.close()
  ;({ page } = await site.browser.openApp({ path, as: account, beforeLoad: forgetLastSignIn }))
  await waitForMount(page)
  return page
}

const bell = (page) => page.getByRole('button', { name: 'Notifications' })
const bellLine = (page, text) => page.locator('.notifications-menu__line', { hasText: text })

describe('friends, sharing and the reader', () => {
  before(async () => {
    author = await site.createAccount({ email: 'ann@example.com', displayName: 'Ann Author' })
    reader = await site.createAccount({ email: 'ben@example.com', displayName: 'Ben Reader' })
    author.storyId = await storyWithText(author)
  })

  it('two writers become friends, a shared story is read and gets a note', async () => {
    let tab = await openAs(reader, '/find-friends')
    await tab.getByLabel('Search by display name').fill('ann')
    await tab.getByLabel('Search by display name').press('Enter')
    await tab.getByRole('button', { name: 'Add Friend' }).click()
    await tab.getByRole('button', { name: 'Request Sent' }).waitFor()

    tab = await openAs(author, '/stories')
    await bell(tab).click()
    await bellLine(tab, 'Ben Reader sent you a friend request').click()
    await waitForRoute(tab, `/${author.uid}/friends`)
    await tab.getByRole('button', { name: 'Accept' }).click()
    await tab.locator('.friends-page__friend', { hasText: 'Ben Reader' }).waitFor()

    await tab.goto(`${site.origin}/#/stories/${author.storyId}`)
    await tab.getByRole('button', { name: 'Share', exact: true }).first().click()
    const dialog = tab.locator('.v-overlay__content', { hasText: 'Share for feedback' })
    await dialog.locator('.story-share__friend', { hasText: 'Ben Reader' }).getByRole('button', { name: 'Share' }).click()
    await dialog.getByRole('button', { name: 'Remove' }).waitFor()
    await dialog.getByRole('button', { name: 'Create share link' }).click()
    shareLink = await dialog.locator('.story-share__field input').inputValue()
    assert.match(shareLink, new RegExp(`^${site.origin}/#/shared/${author.storyId}\\?t=.+`))

    tab = await openAs(reader, '/shared')
    await tab.waitForFunction(() => document.title === 'Shared with Me — Inkwold')
    await bell(tab).click()
    await bellLine(tab, 'Ann Author accepted your friend request').getByRole('button', { name: 'Dismiss notification' }).click()
    await bellLine(tab, 'Ann Author shared “Harbour” with you').waitFor()
    assert.equal(await bellLine(tab, 'accepted').count(), 0)
    await tab.keyboard.press('Escape')
    await tab.locator('.shared-with-me__entry', { hasText: 'by Ann Author' }).click()
    await tab.locator('.ProseMirror', { hasText: STORY_TEXT }).waitFor()
    await tab.locator('.shared-story__chapter', { hasText: '7 words' }).waitFor()
    // Opening the story made its feedback request moot.
    await bell(tab).locator('.mdi-bell-outline').waitFor()

    await tab.getByRole('button', { name: 'Add note' }).click()
    await tab.getByLabel('Your feedback').fill('The fog line is lovely.')
    await tab.getByRole('button', { name: 'Send' }).click()
    await tab.locator('.comments-panel__card', { hasText: 'The fog line is lovely.' }).waitFor()

    // A passage selected in the (not editable) chapter becomes the comment's quote.
    await tab.locator('.ProseMirror p').first().click({ clickCount: 3 })
    await tab.getByRole('button', { name: 'Comment', exact: true }).click()
    await tab.locator('.reader-feedback__quote', { hasText: `“${STORY_TEXT}”` }).waitFor()
    await tab.getByLabel('Your feedback').fill('Which harbour?')
    await tab.getByRole('button', { name: 'Send' }).click()
    await tab.locator('.comments-panel__card', { hasText: 'Which harbour?' }).waitFor()
    const comments = [...site.standin.state.stories.get(author.storyId).comments.values()]
    assert.deepEqual(comments.map(({ body, quote }) => ({ body, quote })), [
      { body: 'The fog line is lovely.', quote: '' },
      { body: 'Which harbour?', quote: STORY_TEXT },
    ])
    const waiting = site.standin.state.notifications.get(author.uid)
    assert.ok(waiting.some((entry) => entry.type === 'new-comment' && entry.author_uid === reader.uid && entry.story_id === author.storyId))
  })

  it('a share link opens the story for anyone signed in, and only with its token', async () => {
    assert.ok(shareLink, 'the share link of the first test')
    const stranger = await site.createAccount({ email: 'cy@example.com', displayName: 'Cy Stranger' })
    const tab = await openAs(stranger, '/shared')
    await tab.goto(shareLink)
    await tab.locator('.ProseMirror', { hasText: STORY_TEXT }).waitFor()
    await tab.goto(shareLink.replace(/\?t=.*$/, ''))
    await tab.getByText('This story isn\'t shared with you').waitFor()
  })
})
