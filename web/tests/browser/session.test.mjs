// A signed-in author in a browser: the provider's persisted sign-in is restored, the guards let the account's
// pages open and send the sign-in page to the last story, the profile loads with the ID token, and the
// signed-in cookie is written.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { currentRoute, signedInAccount, waitForMount, waitForRoute, useBrowserTestSite } from './setup.mjs'

const site = useBrowserTestSite()

async function openSignedIn(path, storage = {}, desktopHost = null) {
  const browser = await site.launchBrowser()
  const account = signedInAccount({ profile: { display_name: 'Alice' } })
  const { page, consoleLines } = await browser.openApp({
    path,
    desktopHost,
    storage: { ...account.storage, ...storage },
    beforeLoad: (page) => account.install(page),
  })
  await waitForMount(page)
  return { browser, page, account, consoleLines }
}

describe('signed in', () => {
  it('opening the sign-in page leads to the last story of the account', async () => {
    const { browser, page } = await openSignedIn('/login', { 'iw-last-story:alice-uid': 'story-9', 'iw-last-story:local': 'guest-story' })
    try {
      await waitForRoute(page, '/stories/story-9')
    } finally {
      await browser.close()
    }
  })

  it('the welcome splash under the host opens the last story of the account, not the guest\'s', async () => {
    const storage = { 'iw-last-story:alice-uid': 'story-9', 'iw-last-story:local': 'guest-story' }
    const { browser, page } = await openSignedIn('/', storage, { answers: {} })
    try {
      await waitForRoute(page, '/stories/story-9')
      await page.waitForSelector('.welcome-splash', { state: 'detached' })
    } finally {
      await browser.close()
    }
  })

  it('opens the account pages, loads the profile and account with the token and writes the cookie', async () => {
    const { browser, page, account } = await openSignedIn('/dictionaries')
    try {
      await page.waitForFunction(() => document.cookie.includes('iw-signed-in=1'))
      assert.equal(await currentRoute(page), '/dictionaries')
      await page.waitForFunction(() => performance.getEntriesByType('resource').some((entry) => entry.name.endsWith('/account')))
      // The session's own requests, in order (the page may make more of its own).
      const session = ['/v1/accounts:lookup', '/api/profiles/alice-uid with token', '/api/alice-uid/account with token']
      assert.deepEqual(account.requests.filter((request) => session.includes(request)), session)
    } finally {
      await browser.close()
    }
  })
})
