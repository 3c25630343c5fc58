// Comments on a signed-in author's chapter, against the Auth emulator and the service stand-in: a reader's comment
// is listed with the reader's name, a new comment anchors the selected text in the saved chapter, and replies,
// resolution and deletion reach the service.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { gunzipSync } from 'node:zlib'
import { useBrowserTestSite, waitForMount } from './setup.mjs'

const site = useBrowserTestSite({ accounts: true, sharedBrowser: true })

/** An author with a story of one chapter, and a reader's comment on that chapter. */
async function authorWithReaderComment() {
  const author = await site.createAccount({ email: 'author@example.com', displayName: 'Ann Author' })
  const reader = await site.createAccount({ email: 'reader@example.com', displayName: 'Bo Reader' })
  const { storyId, chapterId } = await site.createStory(author)
  site.standin.state.stories.get(storyId).comments.set('reader-note', {
    id: 'reader-note', segment_id: chapterId, body: 'Lovely opening.', quote: '', author_uid: reader.uid,
    created_at: 1, resolved: false, replies: [],
  })
  return { author, storyId, chapterId }
}

/** The blocks the service's copy of the chapter shows, as the JSON of their stored content. */
function savedChapterJson(storyId, chapterId) {
  const { pack } = site.standin.state.stories.get(storyId).chapters.get(chapterId)
  const active = pack.manifests.find((manifest) => manifest.is_active)
  return active.entries.map(({ block_id: blockId, rev_no: revNo }) => {
    const { content } = pack.revisions.find((revision) => revision.block_id === blockId && revision.rev_no === revNo)
    return gunzipSync(Buffer.from(content.data, 'base64')).toString('utf8')
  }).join('\n')
}

/** Resolves once `condition` holds, checking every 50 ms for up to 10 s. */
async function until(condition) {
  for (let waited = 0; !condition(); waited += 50) {
    if (waited > 10000) throw new Error('condition not met in 10 s')
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
}

const chip = (page, text) => page.locator('.save-chip', { hasText: new RegExp(`^\\s*${text}\\s*$`) }).waitFor({ timeout: 15000 })

describe('comments on the story page', () => {
  it('lists, adds with an anchor, replies, resolves and deletes', async () => {
    const { author, storyId, chapterId } = await authorWithReaderComment()
    const comments = () => site.standin.state.stories.get(storyId).comments
    const { page, consoleLines } = await site.browser.openApp({ path: `/stories/${storyId}`, as: author })
    await waitForMount(page)
    const text = page.locator('.ProseMirror')
    await text.waitFor({ timeout: 20000 })
    await text.click()
    await page.keyboard.type('Ropes creaked all night.')
    await chip(page, 'Saved')

    await page.getByRole('button', { name: /^Comments/ }).first().click()
    const panel = page.locator('.comments-panel')
    const readerCard = panel.locator('[data-comment-card="reader-note"]')
    await readerCard.getByText('Bo Reader').waitFor({ timeout: 10000 })

    await text.getByText('Ropes creaked all night.').dblclick({ position: { x: 60, y: 8 } })
    await page.locator('.editor-wrap button[aria-label="Comment"]').first().click()
    await text.locator('.comment-highlight').waitFor({ timeout: 10000 })
    await chip(page, 'Saved')
    const mine = [...comments().values()].find((entry) => entry.id !== 'reader-note')
    assert.equal(mine.body, 'New comment')
    assert.equal(mine.quote, await text.locator('.comment-highlight').textContent())
    assert.match(savedChapterJson(storyId, chapterId), new RegExp(`"comment".*"${mine.id}"`), 'the anchor is saved with the chapter')
    const myCard = panel.locator(`[data-comment-card="${mine.id}"]`)
    await myCard.getByText('You').waitFor()
    assert.match(await myCard.getAttribute('class'), /comments-panel__card--active/)

    await myCard.getByPlaceholder('Reply…').fill('  Check the tense.  ')
    await myCard.getByPlaceholder('Reply…').press('Enter')
    await myCard.getByText('You: Check the tense.').waitFor()
    assert.deepEqual(comments().get(mine.id).replies.map((reply) => reply.body), ['Check the tense.'])

    await readerCard.getByRole('button', { name: 'Resolve' }).click()
    await readerCard.getByRole('button', { name: 'Resolved' }).waitFor()
    await until(() => comments().get('reader-note').resolved === true)

    await myCard.getByRole('button', { name: 'Delete comment' }).click()
    await myCard.waitFor({ state: 'detached' })
    assert.equal(await text.locator('.comment-highlight').count(), 0)
    await until(() => !comments().has(mine.id))
    assert.doesNotMatch(savedChapterJson(storyId, chapterId), new RegExp(mine.id), 'the anchor left the saved chapter first')
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror'), [])
  })
})
