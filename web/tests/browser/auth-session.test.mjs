// The account session in a browser: the identity provider's two endpoints are routed to its emulator and the
// web API's origin to the service stand-in, so the built app runs unchanged against them. A sign-in is the
// provider's own persisted session (the sign-in pages build on the same watcher).
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { currentRoute, useBrowserTestSite, waitForMount } from './setup.mjs'

const site = useBrowserTestSite({ accounts: true })

/** The user-state store of the running app. */
function userState(page) {
  return page.evaluate(() => {
    const store = document.querySelector('#__nuxt').__vue_app__.config.globalProperties.$pinia._s.get('user-state')
    return store && { uid: store.uid, workspaceUid: store.workspaceUid, isGuest: store.isGuest, profile: store.profile, account: store.account }
  })
}

async function waitForUserState(page, predicate, timeout = 15000) {
  const deadline = Date.now() + timeout
  let state = null
  while (Date.now() < deadline) {
    state = await userState(page)
    if (state && predicate(state)) return state
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
  assert.fail(`user state never settled: ${JSON.stringify(state)}`)
}

let accounts = 0

/** A new account with the given display name. */
function newAccount(displayName) {
  accounts += 1
  return site.createAccount({ email: `writer${accounts}@example.com`, displayName })
}

/** Opens the app signed in as `account`, with its session persisted as the provider keeps it. */
async function openSignedIn(browser, account, { path = '/stories', expiresIn = 3_600_000, storage = {} } = {}) {
  const opened = await browser.openApp({ path, storage, as: account, sessionExpiresAt: Date.now() + expiresIn })
  await waitForMount(opened.page)
  return { ...opened, providerCalls: browser.providerCalls }
}

describe('account session in a browser', () => {
  it('make the workspace the signed-in user\'s and load the profile and account from the service', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await newAccount('Ada Quill')
      const { page } = await openSignedIn(browser, account)
      const state = await waitForUserState(page, (current) => current.account !== null)
      assert.equal(state.uid, account.uid)
      assert.equal(state.workspaceUid, account.uid)
      assert.equal(state.isGuest, false)
      assert.equal(state.profile.display_name, 'Ada Quill')
      assert.deepEqual(state.account, site.standin.state.accounts.get(account.uid))
      assert.equal(await currentRoute(page), '/stories')
    } finally {
      await browser.close()
    }
  })

  it('keep the same user when an expired ID token is refreshed at the provider', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await newAccount('Tom Refresh')
      const { page, providerCalls } = await openSignedIn(browser, account, { expiresIn: -60_000 })
      // The stand-in refuses the expired token, so a profile that loads came with a refreshed one.
      const state = await waitForUserState(page, (current) => current.profile !== null)
      assert.equal(state.uid, account.uid)
      assert.equal(state.profile.display_name, 'Tom Refresh')
      assert.ok(providerCalls.includes('securetoken.googleapis.com/v1/token'), JSON.stringify(providerCalls))
    } finally {
      await browser.close()
    }
  })

  it('return to the guest workspace when the provider signs the user out', async () => {
    const browser = await site.launchBrowser()
    try {
      const account = await newAccount('Sid Out')
      const { page } = await openSignedIn(browser, account, { storage: { 'iw-local-stories': '1' } })
      await waitForUserState(page, (current) => current.uid === account.uid)
      assert.match(await page.evaluate(() => document.cookie), /iw-signed-in=1/)
      // A sign-out in another window of the app removes the provider's stored session; this window follows.
      await page.evaluate(() => new Promise((resolve, reject) => {
        const opening = indexedDB.open('firebaseLocalStorageDb')
        opening.onerror = () => reject(opening.error)
        opening.onsuccess = () => {
          const transaction = opening.result.transaction('firebaseLocalStorage', 'readwrite')
          transaction.objectStore('firebaseLocalStorage').clear()
          transaction.oncomplete = () => resolve()
          transaction.onerror = () => reject(transaction.error)
        }
      }))
      const state = await waitForUserState(page, (current) => current.uid === null)
      assert.equal(state.workspaceUid, 'local')
      assert.equal(state.isGuest, true)
      assert.equal(state.profile, null)
      assert.doesNotMatch(await page.evaluate(() => document.cookie), /iw-signed-in=1/)
    } finally {
      await browser.close()
    }
  })
})
