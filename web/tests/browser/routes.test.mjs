// Where a visitor lands: the route guards with and without the guest-workspace flag, and the open routes.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { waitForMount, currentRoute, useBrowserTestSite } from './setup.mjs'

const site = useBrowserTestSite()

/** Opens `path` in a fresh browser profile and answers the route the app settles on and its text. */
async function land(path, storage = {}) {
  const browser = await site.launchBrowser()
  try {
    const { page, consoleLines } = await browser.openApp({ path, storage })
    await waitForMount(page)
    await page.waitForLoadState('networkidle')
    const errors = consoleLines.filter((line) => line.type === 'error' || line.type === 'pageerror')
    return { route: await currentRoute(page), text: await page.textContent('#__nuxt'), errors }
  } finally {
    await browser.close()
  }
}

describe('route guards in a browser', () => {
  it('send a signed-out visitor without the guest flag from the story list to the sign-in page', async () => {
    const { route, errors } = await land('/stories')
    assert.equal(route, '/login')
    assert.deepEqual(errors, [])
  })

  it('open the story list and a story for a guest when the flag is set', async () => {
    assert.equal((await land('/stories', { 'iw-local-stories': '1' })).route, '/stories')
    assert.equal((await land('/stories/0b7f6c1e-4d1b-4a59-9a57-2f1f2f7f9c11', { 'iw-local-stories': '1' })).route, '/stories/0b7f6c1e-4d1b-4a59-9a57-2f1f2f7f9c11')
  })

  it('keep pages that need an account behind sign-in, flag or not', async () => {
    for (const storage of [{}, { 'iw-local-stories': '1' }]) {
      assert.equal((await land('/dictionaries', storage)).route, '/login')
      assert.equal((await land('/alice/profile', storage)).route, '/login')
    }
  })

  it('open the sign-in, feedback, download and landing routes without a guard', async () => {
    for (const path of ['/login', '/feedback', '/download', '/']) {
      const { route, text } = await land(path)
      assert.equal(route, path)
      assert.ok(text.length > 0)
    }
  })

  it('show the not-found page for an unknown path', async () => {
    const { text } = await land('/no/such/page')
    assert.match(text, /Page not found: \/no\/such\/page/)
  })
})
