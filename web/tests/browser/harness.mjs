// Browser test harness: serves the built front end (web/.output/public) on 127.0.0.1 like a static host
// (unknown paths fall back to index.html) and drives Debian's Chromium through playwright-core. Each test
// gets a fresh browser profile; storage flags and a stand-in desktop host can be preset per page.
import { createHash, randomBytes } from 'node:crypto'
import { createServer } from 'node:http'
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { extname, join, normalize, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'

// IW_PUBLIC_DIR lets a developer test a private copy of a build while the shared one is being rebuilt.
export const PUBLIC_DIR = process.env.IW_PUBLIC_DIR
  ? resolve(process.env.IW_PUBLIC_DIR) + '/'
  : fileURLToPath(new URL('../../.output/public/', import.meta.url))

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.wasm': 'application/wasm',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.eot': 'application/vnd.ms-fontobject',
  '.fst': 'application/octet-stream',
}

async function isFile(path) {
  try {
    return (await stat(path)).isFile()
  } catch {
    return false
  }
}

/** Resolves a request path inside `root` the way a static host does; index.html for anything unknown. */
async function resolveFile(root, urlPath) {
  const decoded = decodeURIComponent(urlPath)
  const wanted = normalize(join(root, decoded))
  if (wanted.startsWith(root)) {
    for (const candidate of [wanted, `${wanted}.html`, join(wanted, 'index.html')]) {
      if (await isFile(candidate)) return candidate
    }
  }
  return join(root, 'index.html')
}

/** The hashes of a page's inline scripts, as CSP sources. */
function inlineScriptHashes(html) {
  const hashes = []
  for (const [, body] of html.matchAll(/<script(?![^>]*\bsrc=)(?![^>]*type="application\/json")[^>]*>([\s\S]*?)<\/script>/g)) {
    if (body) hashes.push(`'sha256-${createHash('sha256').update(body).digest('base64')}'`)
  }
  return hashes
}

/**
 * The desktop host's policy for an HTML page: its scripts by hash, its style elements by a fresh nonce that
 * also replaces the page's placeholder. With a nonce present, browsers ignore 'unsafe-inline' for styles.
 */
function withHostCsp(html) {
  const nonce = randomBytes(16).toString('base64')
  const policy = [
    "default-src 'self'",
    "connect-src 'self'",
    "font-src 'self' data:",
    "img-src 'self' data: blob:",
    ["script-src 'self' 'wasm-unsafe-eval'", ...inlineScriptHashes(html)].join(' '),
    `style-src 'self' 'unsafe-inline' 'nonce-${nonce}'`,
  ].join('; ')
  return { body: html.replaceAll('__IW_STYLE_NONCE__', nonce), policy }
}

/** An app page with its runtime configuration's service origin replaced (a page without one is left as it is). */
function withApiBase(html, apiBase) {
  return html.replace(/(__NUXT__\.config=\{public:\{apiBase:)"[^"]*"/, `$1${JSON.stringify(apiBase)}`)
}

/**
 * Starts a static server on a free port of 127.0.0.1, serving `root` (a folder, or {root, csp, apiBase}). With `csp`,
 * HTML pages are served the way the desktop host serves them (content security policy with a style nonce). With
 * `apiBase`, the app's runtime configuration names that origin as its service, so the page reaches it directly
 * instead of through a test's request routing.
 */
export async function startStaticServer(options = {}) {
  const { root = PUBLIC_DIR, csp = false, apiBase = null } = typeof options === 'string' ? { root: options } : options
  const absoluteRoot = resolve(root)
  if (!(await isFile(join(absoluteRoot, 'index.html')))) {
    throw new Error(`No built front end in ${absoluteRoot}: run scripts/build-web (or cd web && npx nuxt generate) first`)
  }
  const server = createServer(async (request, response) => {
    try {
      const path = await resolveFile(absoluteRoot, new URL(request.url, 'http://127.0.0.1').pathname)
      let body = await readFile(path)
      const headers = { 'content-type': CONTENT_TYPES[extname(path)] ?? 'application/octet-stream', 'cache-control': 'no-store' }
      if (apiBase && extname(path) === '.html') body = withApiBase(body.toString('utf8'), apiBase)
      if (csp && extname(path) === '.html') {
        const served = withHostCsp(body.toString('utf8'))
        body = served.body
        headers['content-security-policy'] = served.policy
      }
      response.writeHead(200, headers)
      response.end(body)
    } catch (error) {
      response.writeHead(500, { 'content-type': 'text/plain' })
      response.end(String(error))
    }
  })
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready))
  const { port } = server.address()
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(done)),
  }
}

// Chromium sees only the fonts scripts/setup installs, so pages measure the same on every machine.
const TEST_FONTS = fileURLToPath(new URL('../../../scripts/test-fonts.conf', import.meta.url))

/** Every host name but this machine's fails to resolve: a browser without request routing reaches nothing else. */
const LOCAL_HOSTS_ONLY = '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost'
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

/**
 * Launches Chromium headless with a fresh profile folder, removed again by close(). `reducedMotion: 'reduce'` asks
 * the page for reduced motion, as a writer's system setting can; `localOnly` makes any other host than this machine
 * unreachable, for a browser whose requests are not routed.
 */
export async function launchBrowser({ reducedMotion = 'no-preference', localOnly = false } = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'inkwold-browser-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: localOnly ? [...CHROMIUM_ARGS, LOCAL_HOSTS_ONLY] : CHROMIUM_ARGS,
    env: { ...process.env, FONTCONFIG_FILE: TEST_FONTS },
    viewport: { width: 1280, height: 800 },
    reducedMotion,
  })
  return {
    context,
    async close() {
      await context.close()
      await rm(profile, { recursive: true, force: true })
    },
  }
}

/**
 * Runs in the page before any of its scripts. Seeds localStorage once per tab (so reloads keep what the app
 * stored) and, when asked, installs a stand-in for the desktop host's IPC object that records every call.
 */
function pageSetup({ storage, desktopHost }) {
  window.__cspViolations = []
  document.addEventListener('securitypolicyviolation', (event) => {
    window.__cspViolations.push(`${event.violatedDirective} ${event.blockedURI} ${event.sample}`)
  })
  if (!sessionStorage.getItem('iw-test-seeded')) {
    for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value)
    sessionStorage.setItem('iw-test-seeded', '1')
  }
  if (desktopHost) {
    window.__ipcCalls = []
    window.__INKWOLD_IPC__ = {
      invoke(command, args) {
        window.__ipcCalls.push({ command, args: args ?? null })
        const answer = desktopHost.answers[command]
        if (answer && 'error' in answer) return Promise.reject(answer.error)
        return Promise.resolve(answer ? answer.value : null)
      },
    }
  }
}

/**
 * Opens a new page of the app. Options: `storage` (localStorage entries set before the first load),
 * `desktopHost` ({answers: {command: {value} | {error}}} for a stand-in host), `path` (the route, default "/"),
 * `beforeLoad(page)` (e.g. to install a controlled clock). The page's console lines and errors are collected.
 */
export async function openApp(context, origin, { storage = {}, desktopHost = null, path = '/', beforeLoad } = {}) {
  const page = await context.newPage()
  const consoleLines = []
  page.on('console', (message) => consoleLines.push({ type: message.type(), text: message.text() }))
  page.on('pageerror', (error) => consoleLines.push({ type: 'pageerror', text: String(error) }))
  await page.addInitScript(pageSetup, { storage, desktopHost })
  if (beforeLoad) await beforeLoad(page)
  await page.goto(`${origin}/#${path}`)
  return { page, consoleLines }
}

/** The content-security-policy violations the page has reported so far. */
export async function cspViolations(page) {
  return page.evaluate(() => window.__cspViolations)
}

/** The route the app shows: the path after "#", "/" for an empty hash. */
export async function currentRoute(page) {
  return page.evaluate(() => window.location.hash.replace(/^#/, '') || '/')
}

/** Waits until the app shows the given route. */
export async function waitForRoute(page, path, timeout = 10000) {
  await page.waitForFunction((wanted) => (window.location.hash.replace(/^#/, '') || '/') === wanted, path, { timeout })
}

/** Waits until the app has mounted (the boot ring is gone). */
export async function waitForMount(page, timeout = 15000) {
  await page.waitForFunction(() => !document.getElementById('__nuxt-loader') && document.querySelector('#__nuxt > *'), null, { timeout })
}

/**
 * Clicks an expansion panel's title (a locator) and waits until the panel has slid open. A click inside a panel still
 * opening can press over one element and let go over another, which clicks neither.
 */
export async function openExpansionPanel(title) {
  await title.click()
  await title.evaluate(async (element) => {
    const panel = element.closest('.v-expansion-panel')
    // Transitions end; a spinner's animation inside the panel never does.
    const opening = () => panel.getAnimations({ subtree: true })
      .filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity)
    // The panel starts growing a frame after the click.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))
    for (let running = opening(); running.length > 0; running = opening()) {
      await Promise.all(running.map((animation) => animation.finished.catch(() => {})))
    }
  })
}

/**
 * The proofreading marks each of `blocks` (a locator) shows, sorted: its status ("proof-draft" for the bar the
 * stylesheet draws on an undecorated block) and "proof-current"; an empty string for a block without marks.
 */
export async function proofMarks(blocks) {
  return blocks.evaluateAll((nodes) => nodes.map((node) => {
    const marks = [...node.classList].filter((name) => name.startsWith('proof-'))
    // Most blocks paint the bar as their background; the current block and a quotation as a box after them.
    const barDrawn = getComputedStyle(node).backgroundImage !== 'none' || getComputedStyle(node, '::after').content !== 'none'
    if (barDrawn && !marks.includes('proof-passed') && !marks.includes('proof-touched')) marks.push('proof-draft')
    return marks.sort().join(' ')
  }))
}

/** The web API key of the default build (runtime configuration). */
export const DEMO_FIREBASE_API_KEY = 'AIzaSyInkwoldDemoKeyForLocalBuilds00000'

const CORS = {
  'access-control-allow-origin': '*',
  'access-control-allow-headers': '*',
  'access-control-allow-methods': 'GET, POST, OPTIONS',
}

function unsignedJwt(claims) {
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url')
  return `${part({ alg: 'none', typ: 'JWT' })}.${part(claims)}.`
}

/**
 * A signed-in account for `openApp`: the identity provider's persisted sign-in (put into storage before the
 * first load) and a stand-in for the provider's account service and the web API, answering inside the
 * browser (nothing leaves the machine). `profile` and `account` are what the web API answers for the user.
 */
export function signedInAccount({ uid = 'alice-uid', email = 'alice@example.org', displayName = 'Alice', profile = {}, account = {} } = {}) {
  const now = Math.floor(Date.now() / 1000)
  const accessToken = unsignedJwt({ iss: 'https://securetoken.google.com/demo-inkwold', aud: 'demo-inkwold', sub: uid, user_id: uid, email, iat: now, exp: now + 3600, auth_time: now })
  const persisted = {
    uid, email, emailVerified: false, displayName, isAnonymous: false,
    providerData: [{ providerId: 'password', uid: email, displayName, email, phoneNumber: null, photoURL: null }],
    stsTokenManager: { refreshToken: `refresh-${uid}`, accessToken, expirationTime: (now + 3600) * 1000 },
    createdAt: '1767225600000', lastLoginAt: '1767225600000', apiKey: DEMO_FIREBASE_API_KEY, appName: '[DEFAULT]',
  }
  const lookup = {
    kind: 'identitytoolkit#GetAccountInfoResponse',
    users: [{
      localId: uid, email, displayName, emailVerified: false,
      providerUserInfo: [{ providerId: 'password', email, federatedId: email, rawId: email, displayName }],
      createdAt: '1767225600000', lastLoginAt: '1767225600000',
    }],
  }
  const requests = []
  const answer = (route, body) => route.fulfill({ status: 200, headers: { ...CORS, 'content-type': 'application/json' }, body: JSON.stringify(body) })
  return {
    requests,
    storage: { [`firebase:authUser:${DEMO_FIREBASE_API_KEY}:[DEFAULT]`]: JSON.stringify(persisted) },
    async install(page) {
      await page.route('https://identitytoolkit.googleapis.com/**', (route) => {
        if (route.request().method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS })
        requests.push(new URL(route.request().url()).pathname)
        return answer(route, lookup)
      })
      await page.route('https://inkwold.app/api/**', (route) => {
        if (route.request().method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS })
        const path = new URL(route.request().url()).pathname
        requests.push(`${path} ${route.request().headers().authorization === `Bearer ${accessToken}` ? 'with token' : 'without token'}`)
        if (path === `/api/profiles/${uid}`) return answer(route, profile)
        if (path === `/api/${uid}/account`) return answer(route, account)
        return route.fulfill({ status: 404, headers: CORS, body: '' })
      })
    },
  }
}
