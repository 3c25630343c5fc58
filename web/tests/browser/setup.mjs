// The set-up every browser test file shares. `useBrowserTestSite()`, called at the top of a file or of a
// describe(), registers before/after hooks that serve the built app (or a page built for the test) on a free
// port, start the identity-provider emulator and the service stand-in when the tests sign in, and close every
// browser opened through it. The harness's page helpers are re-exported, so a test imports only this module.
import assert from 'node:assert/strict'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { runInNewContext } from 'node:vm'
import { after, before } from 'node:test'
import { createAccount, persistedUser, routeAccountServices, sessionKey, startAccountServices } from './account-services.mjs'
import { launchBrowser, openApp, PUBLIC_DIR, startStaticServer } from './harness.mjs'

export { cspViolations, currentRoute, openExpansionPanel, proofMarks, PUBLIC_DIR, signedInAccount, waitForMount, waitForRoute } from './harness.mjs'
export { persistedUser, sessionKey } from './account-services.mjs'

/** The API origin and the identity provider's API key of a built site, read from its index.html. */
export async function readRuntimeConfig(root = PUBLIC_DIR) {
  const html = await readFile(join(root, 'index.html'), 'utf8')
  const script = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map(([, body]) => body)
    .find((body) => body.includes('__NUXT__.config'))
  assert.ok(script, `no runtime configuration in ${root}/index.html`)
  const window = {}
  runInNewContext(script, { window })
  const values = window.__NUXT__.config.public
  return { apiBase: values.apiBase, apiKey: values.firebase.apiKey }
}

/**
 * Options:
 * - `csp`: serve HTML pages as the desktop host does (content security policy with a style nonce);
 * - `build(folder)`: build a page of the test's own into a fresh folder and serve that instead of the app;
 * - `accounts`: start the emulator and the stand-in; every browser of the site routes the provider's and the
 *   API's requests to them, and `browser.openApp({ as: account })` opens the app signed in;
 * - `sharedBrowser`: launch one browser for all the tests, as `site.browser`.
 * The returned object's fields are filled in when the hooks have run. Top-level before() hooks of a file run
 * side by side, so a file's own preparation that needs the site goes in a before() inside its describe().
 */
export function useBrowserTestSite({ csp = false, build = null, accounts = false, sharedBrowser = false } = {}) {
  const openBrowsers = new Set()
  let builtFolder = null
  let server = null

  const site = {
    /** The origin the site is served on. */
    origin: null,
    /** With `sharedBrowser`: the one browser of these tests, from `launchBrowser()`. */
    browser: null,
    /** With `accounts`: `{ emulator, standin }`; `standin.state` and `standin.faults` are the service's. */
    services: null,
    standin: null,
    /** With `accounts`: the app's `{ apiBase, apiKey }`. */
    config: null,

    /**
     * A browser with a fresh profile, closed after the tests if not before. Its `openApp(options)` opens a page
     * of the site with the harness's options; `as` signs the page in as an account made by `createAccount`
     * (`sessionExpiresAt` for a session that runs out). With `accounts` it also carries the provider calls it
     * made (`providerCalls`) and `setOffline(value)`, which cuts the routed services too.
     */
    async launchBrowser() {
      // Menus and dialogs then fade in without sliding: a click on an item still moving could press on it and let
      // go beside it, which clicks nothing.
      const browser = await launchBrowser({ reducedMotion: 'reduce' })
      openBrowsers.add(browser)
      const close = browser.close
      browser.close = async () => {
        openBrowsers.delete(browser)
        await close()
      }
      browser.openApp = ({ as = null, sessionExpiresAt, storage = {}, ...options } = {}) => {
        const signedIn = as ? { [sessionKey(site.config.apiKey)]: persistedUser(as, site.config.apiKey, sessionExpiresAt) } : {}
        return openApp(browser.context, site.origin, { ...options, storage: { ...storage, ...signedIn } })
      }
      if (accounts) Object.assign(browser, await routeAccountServices(browser.context, site.services, site.config.apiBase))
      return browser
    },

    /** A new account made through the service's sign-up and signed in at the emulator. */
    createAccount(details) {
      return createAccount(site.services, details)
    },

    /** POSTs `body` to the service's `/api/<uid>/<path>` as `account`; answers the parsed reply (null for none). */
    async callService(account, path, body) {
      const response = await fetch(`${site.standin.url}/api/${account.uid}/${path}`, {
        method: 'POST', headers: { authorization: `Bearer ${account.idToken}` }, body: JSON.stringify(body),
      })
      assert.ok(response.ok, `${path}: ${response.status}`)
      return response.status === 204 ? null : response.json()
    },

    /** A story of one chapter of `account`, made through the service: `{ storyId, chapterId }`. */
    async createStory(account, { title = 'Harbour', chapterTitle = 'Chapter 1' } = {}) {
      const story = await site.callService(account, 'stories', { title })
      // A new story comes with its first chapter, "Chapter 1".
      const [chapter] = story.segments
      if (chapterTitle !== chapter.title) await site.callService(account, `stories/${story.id}/segments/${chapter.id}`, { title: chapterTitle })
      return { storyId: story.id, chapterId: chapter.id }
    },
  }

  before(async () => {
    let root = PUBLIC_DIR
    if (build) {
      builtFolder = await mkdtemp(join(tmpdir(), 'inkwold-test-page-'))
      await build(builtFolder)
      root = builtFolder
    }
    if (accounts) {
      site.services = await startAccountServices()
      site.standin = site.services.standin
      site.config = await readRuntimeConfig(root)
    }
    server = await startStaticServer({ root, csp })
    site.origin = server.origin
    if (sharedBrowser) site.browser = await site.launchBrowser()
  })

  after(async () => {
    for (const browser of [...openBrowsers]) await browser.close()
    await server?.close()
    await site.services?.close()
    if (builtFolder) await rm(builtFolder, { recursive: true, force: true })
  })

  return site
}
