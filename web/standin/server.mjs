// A loopback stand-in of the maker's web service, for development and tests: the whole endpoint table of the
// web API client, in memory, with ID tokens checked against the identity provider's emulator, and fault
// switches. It is never part of the app's build.
//
//   node web/standin/server.mjs [--port 8787] [--auth-emulator http://127.0.0.1:9099 | --start-auth-emulator]
//                               [--project demo-inkwold]
import { createServer } from 'node:http'
import { fileURLToPath } from 'node:url'
import { parseArgs } from 'node:util'
import { startAuthEmulator } from './auth-emulator.mjs'
import { HttpError, readJsonBody } from './http.mjs'
import { createFaults } from './faults.mjs'
import { createState, ensureAccount } from './state.mjs'
import { verifyIdToken } from './tokens.mjs'
import { accountRoutes } from './service/account.mjs'
import { dictionaryRoutes } from './service/dictionaries.mjs'
import { feedbackRoutes } from './service/feedback.mjs'
import { sharingRoutes } from './service/sharing.mjs'
import { storyRoutes } from './service/stories.mjs'

export const DEFAULT_PROJECT_ID = 'demo-inkwold'
const CONTROL_PREFIX = '/__standin/'

// Literal paths come before the patterns that would also match them ("/api/shared/stories" before
// "/api/:uid/stories", ".../segments/reorder" before ".../segments/:seg").
const ROUTES = [...accountRoutes, ...sharingRoutes, ...feedbackRoutes, ...dictionaryRoutes, ...storyRoutes].map((route) => ({
  ...route,
  pieces: route.path.split('/').slice(1),
}))

const CORS_HEADERS = {
  'access-control-allow-origin': '*',
  'access-control-allow-methods': 'GET, POST, OPTIONS',
  'access-control-allow-headers': 'authorization, content-type',
  'access-control-max-age': '600',
}

/**
 * The path's pieces, each decoded on its own so that an encoded "/" stays inside its piece. Pieces that are
 * empty or a dot step cannot name anything; such paths match no route.
 */
function pathPieces(pathname) {
  try {
    return pathname.split('/').slice(1).map(decodeURIComponent)
  } catch {
    return null
  }
}

function matchRoute(method, pieces) {
  if (!pieces || pieces.some((piece) => piece === '' || piece === '.' || piece === '..')) return null
  for (const route of ROUTES) {
    if (route.method !== method || route.pieces.length !== pieces.length) continue
    const params = {}
    const matches = route.pieces.every((pattern, index) => {
      if (pattern.startsWith(':')) {
        params[pattern.slice(1)] = pieces[index]
        return true
      }
      return pattern === pieces[index]
    })
    if (matches) return { route, params }
  }
  return null
}

function send(response, status, body) {
  const headers = { ...CORS_HEADERS, 'cache-control': 'no-store' }
  if (body === undefined) {
    response.writeHead(status, headers)
    response.end()
    return
  }
  const text = typeof body === 'string' ? body : JSON.stringify(body)
  response.writeHead(status, { ...headers, 'content-type': 'application/json; charset=utf-8' })
  response.end(text)
}

function sendError(response, error) {
  send(response, error.status, { statusCode: error.status, statusMessage: error.statusMessage, data: error.data })
}

/** Creates the account at the identity provider's emulator; answers its uid. A taken address is a 409. */
function identityCreator(authEmulatorUrl) {
  return async ({ email, password, displayName }) => {
    if (!authEmulatorUrl) throw new HttpError(503, 'Sign-up is not available: no identity provider configured')
    const response = await fetch(`${authEmulatorUrl}/identitytoolkit.googleapis.com/v1/accounts:signUp?key=standin`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email, password, displayName, returnSecureToken: true }),
    })
    const answer = await response.json().catch(() => ({}))
    if (response.ok && typeof answer.localId === 'string') return answer.localId
    const reason = String(answer.error?.message ?? response.status)
    if (reason.startsWith('EMAIL_EXISTS')) throw new HttpError(409, 'Email address already in use')
    throw new HttpError(400, `Sign-up refused: ${reason}`)
  }
}

/** The test-only control endpoint: POST /__standin/faults {route, status | drop | delay, times, body}, POST /__standin/faults/clear {route?}. */
async function handleControl(request, response, pathname, faults) {
  const body = (await readJsonBody(request)) ?? {}
  if (request.method === 'POST' && pathname === `${CONTROL_PREFIX}faults`) {
    const { route, ...fault } = body
    try {
      faults.set(route ?? '*', fault)
    } catch (error) {
      throw new HttpError(400, error.message)
    }
    return send(response, 204)
  }
  if (request.method === 'POST' && pathname === `${CONTROL_PREFIX}faults/clear`) {
    faults.clear(body.route)
    return send(response, 204)
  }
  throw new HttpError(404, 'Unknown control request')
}

/**
 * Starts the stand-in on 127.0.0.1. `port` 0 picks a free one. `authEmulatorUrl` is where sign-up creates
 * accounts; `now` replaces the clock; `releases` and `latestRelease` fill the release list and feed.
 * Answers {url, port, state, faults, close}: `state` is the service's memory, for tests to seed and inspect.
 */
export async function startStandin({
  port = 0,
  authEmulatorUrl = '',
  projectId = DEFAULT_PROJECT_ID,
  now = Date.now,
  releases,
  latestRelease,
} = {}) {
  const state = createState({ releases, latestRelease })
  const faults = createFaults()
  const createIdentity = identityCreator(authEmulatorUrl)

  async function handle(request, response) {
    const url = new URL(request.url, 'http://127.0.0.1')
    if (request.method === 'OPTIONS') return send(response, 204)
    if (url.pathname.startsWith(CONTROL_PREFIX)) return handleControl(request, response, url.pathname, faults)

    const match = matchRoute(request.method, pathPieces(url.pathname))
    if (!match) throw new HttpError(404, 'No such endpoint')
    const { route, params } = match

    const fault = faults.take(route.name)
    if (fault?.delay) await new Promise((resolve) => setTimeout(resolve, fault.delay))
    if (fault?.drop) {
      request.socket.destroy()
      return
    }
    if (fault?.status) {
      if (fault.body !== undefined) return send(response, fault.status, fault.body === '' ? undefined : fault.body)
      throw new HttpError(fault.status, 'Fault switched on for this route')
    }

    const time = now()
    let caller = null
    if (route.auth !== 'none') {
      caller = verifyIdToken(request.headers.authorization, { projectId, now: time })
      if (route.auth === 'self' && params.uid !== caller.uid) throw new HttpError(403, 'Not your account')
      ensureAccount(state, caller, time)
    }
    const body = request.method === 'POST' ? await readJsonBody(request) : undefined
    const answer = await route.handle({ state, params, query: url.searchParams, body, caller, now: time, createIdentity })
    send(response, answer === undefined ? 204 : 200, answer)
  }

  const server = createServer((request, response) => {
    handle(request, response).catch((error) => {
      if (response.headersSent) return response.destroy()
      if (error instanceof HttpError) return sendError(response, error)
      console.error('standin: internal error', error)
      sendError(response, new HttpError(500, 'Internal error'))
    })
  })
  await new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, '127.0.0.1', resolve)
  })
  const address = server.address()
  return {
    url: `http://127.0.0.1:${address.port}`,
    port: address.port,
    state,
    faults,
    close: () => new Promise((resolve) => {
      server.closeAllConnections()
      server.close(() => resolve())
    }),
  }
}

async function main() {
  const { values } = parseArgs({
    options: {
      port: { type: 'string', default: '8787' },
      'auth-emulator': { type: 'string', default: process.env.FIREBASE_AUTH_EMULATOR_HOST ? `http://${process.env.FIREBASE_AUTH_EMULATOR_HOST}` : '' },
      'start-auth-emulator': { type: 'boolean', default: false },
      project: { type: 'string', default: DEFAULT_PROJECT_ID },
    },
  })
  const emulator = values['start-auth-emulator'] ? await startAuthEmulator({ projectId: values.project }) : null
  const authEmulatorUrl = emulator?.url ?? values['auth-emulator']
  const standin = await startStandin({ port: Number(values.port), authEmulatorUrl, projectId: values.project })
  console.log(`Web service stand-in at ${standin.url} (identity provider: ${authEmulatorUrl || 'none, sign-up disabled'})`)
  const stop = () => standin.close().then(() => emulator?.close()).then(() => process.exit(0))
  process.once('SIGINT', stop)
  process.once('SIGTERM', stop)
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) await main()
