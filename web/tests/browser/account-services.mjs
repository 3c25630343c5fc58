// What browser tests of a signed-in author share: the identity provider's emulator and the web service stand-in,
// the page's requests routed to them, accounts made through the service, and the provider's stored session that
// signs a page in as one of them.
import assert from 'node:assert/strict'
import { signInEmulatorUser, startAuthEmulator } from '../../standin/auth-emulator.mjs'
import { startStandin } from '../../standin/server.mjs'

const PROVIDER_HOSTS = ['identitytoolkit.googleapis.com', 'securetoken.googleapis.com']
const PASSWORD = 'long enough secret'

/** Starts the emulator and the stand-in that checks its tokens; `close` stops both. */
export async function startAccountServices() {
  const emulator = await startAuthEmulator()
  let standin
  try {
    standin = await startStandin({ authEmulatorUrl: emulator.url })
  } catch (error) {
    await emulator.close()
    throw error
  }
  return {
    emulator,
    standin,
    async close() {
      await standin.close()
      await emulator.close()
    },
  }
}

/**
 * Routes the provider's endpoints to the emulator and the API origin to the stand-in; nothing else leaves this
 * machine. Answers the provider requests seen (host and path) and `setOffline`, which cuts both the browser's
 * network and these routes (the browser's own switch does not reach them).
 */
export async function routeAccountServices(context, { emulator, standin }, apiBase) {
  const providerCalls = []
  let offline = false
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url())
    if (url.hostname === '127.0.0.1') return route.continue()
    if (offline) return route.abort('internetdisconnected')
    let target = null
    if (PROVIDER_HOSTS.includes(url.hostname)) {
      providerCalls.push(`${url.hostname}${url.pathname}`)
      target = `${emulator.url}/${url.hostname}${url.pathname}${url.search}`
    } else if (url.origin === new URL(apiBase).origin) {
      target = `${standin.url}${url.pathname}${url.search}`
    }
    if (!target) return route.abort('blockedbyclient')
    // A connection the stand-in drops reaches the page as one that failed.
    const response = await route.fetch({ url: target }).catch(() => null)
    const answered = response ? route.fulfill({ response }) : route.abort('connectionreset')
    // A request still on its way when the test closes the browser has nobody left to answer.
    return answered.catch(() => {})
  })
  return {
    providerCalls,
    async setOffline(value) {
      offline = value
      await context.setOffline(value)
    },
  }
}

/** A new account made through the service's sign-up, signed in at the emulator. */
export async function createAccount({ emulator, standin }, { email, displayName }) {
  const response = await fetch(`${standin.url}/api/signup`, {
    method: 'POST',
    body: JSON.stringify({ email, password: PASSWORD, display_name: displayName }),
  })
  assert.equal(response.status, 200)
  const { uid } = await response.json()
  const { idToken, refreshToken } = await signInEmulatorUser(emulator.url, { email, password: PASSWORD })
  return { uid, email, idToken, refreshToken }
}

/** The browser-storage key under which the provider's SDK keeps its signed-in user. */
export const sessionKey = (apiKey) => `firebase:authUser:${apiKey}:[DEFAULT]`

/** The provider's persisted user record, as its SDK stores it after a sign-in. */
export function persistedUser({ uid, email, idToken, refreshToken }, apiKey, expirationTime = Date.now() + 3_600_000) {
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
