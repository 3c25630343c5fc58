// The account session in a browser: the identity provider's two endpoints are routed to its emulator and the
// web API's origin to the service stand-in, so the built app runs unchanged against them. A sign-in is the
// provider's own persisted session (the sign-in pages build on the same watcher).
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { currentRoute, launchBrowser, openApp, startStaticServer, waitForMount } from './harness.mjs'
import { signInEmulatorUser, startAuthEmulator } from '../../standin/auth-emulator.mjs'
import { startStandin } from '../../standin/server.mjs'

const PROVIDER_HOSTS = ['identitytoolkit.googleapis.com', 'securetoken.googleapis.com']
const PASSWORD = 'long enough secret'

let server
let emulator
let standin
let config

before(async () => {
  emulator = await startAuthEmulator()
  standin = await startStandin({ authEmulatorUrl: emulator.url })
  server = await startStaticServer()
  const browser = await launchBrowser()
  try {
    config = await runtimeConfig((await openApp(browser.context, server.origin, { path: '/login' })).page)
  } finally {
    await browser.close()
  }
})

after(async () => {
  await server?.close()
  await standin?.close()
  await emulator?.close()
})

/** Reads the running app's configuration: the API origin and the provider's API key. */
async function runtimeConfig(page) {
  await waitForMount(page)
  return page.evaluate(() => {
    const config = document.querySelector('#__nuxt').__vue_app__.$nuxt.$config.public
    return { apiBase: config.apiBase, apiKey: config.firebase.apiKey }
  })
}

/**
 * Routes the provider's endpoints to the emulator and the API origin to the stand-in; everything else off
 * this machine is refused. Answers the list of provider requests seen.
 */
async function routeServices(context, apiBase) {
  const providerCalls = []
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url())
    if (url.hostname === '127.0.0.1') return route.continue()
    let target = null
    if (PROVIDER_HOSTS.includes(url.hostname)) {
      providerCalls.push(`${url.hostname}${url.pathname}`)
      target = `${emulator.url}/${url.hostname}${url.pathname}${url.search}`
    } else if (url.origin === new URL(apiBase).origin) {
      target = `${standin.url}${url.pathname}${url.search}`
    }
    if (!target) return route.abort('blockedbyclient')
    const response = await route.fetch({ url: target })
    return route.fulfill({ response })
  })
  return providerCalls
}

/** The provider's persisted user record, as its SDK stores it after a sign-in. */
function persistedUser({ uid, email, idToken, refreshToken, apiKey, expirationTime }) {
  const now = String(Date.now())
  return JSON.stringify({
    uid,
    email,
    emailVerified: false,
    isAnonymous: false,
    providerData: [{ providerId: 'password', uid: email, email, displayName: null, phoneNumber: null, photoURL: null }],
    stsTokenManager: { refreshToken, accessToken: idToken, expirationTime },
    createdAt: now,
    lastLoginAt: now,
    apiKey,
    appName: '[DEFAULT]',
  })
}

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

/** A new account made through the service's sign-up, signed in at the emulator. */
async function newAccount(displayName) {
  accounts += 1
  const email = `writer${accounts}@example.com`
  const response = await fetch(`${standin.url}/api/signup`, {
    method: 'POST',
    body: JSON.stringify({ email, password: PASSWORD, display_name: displayName }),
  })
  assert.equal(response.status, 200)
  const { uid } = await response.json()
  const { idToken, refreshToken } = await signInEmulatorUser(emulator.url, { email, password: PASSWORD })
  return { uid, email, idToken, refreshToken }
}

/** Opens the app signed in as `account`, with its session persisted as the provider keeps it. */
async function openSignedIn(browser, account, { path = '/stories', expiresIn = 3_600_000, storage = {} } = {}) {
  const { apiBase, apiKey } = config
  const providerCalls = await routeServices(browser.context, apiBase)
  const session = persistedUser({ ...account, apiKey, expirationTime: Date.now() + expiresIn })
  const opened = await openApp(browser.context, server.origin, { path, storage: { ...storage, [`firebase:authUser:${apiKey}:[DEFAULT]`]: session } })
  await waitForMount(opened.page)
  return { ...opened, providerCalls }
}

describe('account session in a browser', () => {
  it('make the workspace the signed-in user\'s and load the profile and account from the service', async () => {
    const browser = await launchBrowser()
    try {
      const account = await newAccount('Ada Quill')
      const { page } = await openSignedIn(browser, account)
      const state = await waitForUserState(page, (current) => current.account !== null)
      assert.equal(state.uid, account.uid)
      assert.equal(state.workspaceUid, account.uid)
      assert.equal(state.isGuest, false)
      assert.equal(state.profile.display_name, 'Ada Quill')
      assert.deepEqual(state.account, standin.state.accounts.get(account.uid))
      assert.equal(await currentRoute(page), '/stories')
    } finally {
      await browser.close()
    }
  })

  it('keep the same user when an expired ID token is refreshed at the provider', async () => {
    const browser = await launchBrowser()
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
    const browser = await launchBrowser()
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
