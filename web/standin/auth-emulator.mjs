// Starts the identity provider's emulator (the Auth emulator of firebase-tools) for tests: offline, on free
// loopback ports, with a throw-away configuration folder, and stops its whole process group on close.
import { spawn } from 'node:child_process'
import { mkdtemp, rm, writeFile } from 'node:fs/promises'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'

const FIREBASE_CLI = fileURLToPath(new URL('../node_modules/firebase-tools/lib/bin/firebase.js', import.meta.url))
export const EMULATOR_PROJECT_ID = 'demo-inkwold'
const READY_TIMEOUT_MS = 60_000

async function freePort() {
  const server = createServer()
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address()
  await new Promise((resolve) => server.close(resolve))
  return port
}

async function isReady(url) {
  try {
    const answer = await fetch(url)
    return answer.ok && (await answer.json()).authEmulator?.ready === true
  } catch {
    return false
  }
}

/**
 * Answers {url, projectId, close}. The emulator, its hub and its log port each get a free port, so test
 * files may run emulators side by side. A "demo-" project never reaches Google's services; the CI flag and
 * a fresh configuration folder keep the CLI from checking for updates, fetching news or prompting.
 */
export async function startAuthEmulator({ projectId = EMULATOR_PROJECT_ID } = {}) {
  const folder = await mkdtemp(join(tmpdir(), 'inkwold-auth-emulator-'))
  const [port, hubPort, loggingPort] = [await freePort(), await freePort(), await freePort()]
  const config = {
    emulators: {
      auth: { host: '127.0.0.1', port },
      hub: { host: '127.0.0.1', port: hubPort },
      logging: { host: '127.0.0.1', port: loggingPort },
      ui: { enabled: false },
    },
  }
  await writeFile(join(folder, 'firebase.json'), JSON.stringify(config))

  let output = ''
  const child = spawn(process.execPath, [FIREBASE_CLI, 'emulators:start', '--only', 'auth', '--project', projectId, '--config', join(folder, 'firebase.json')], {
    cwd: folder,
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
    env: {
      ...process.env,
      CI: 'true',
      FIREBASE_CLI_DISABLE_UPDATE_CHECK: 'true',
      NO_UPDATE_NOTIFIER: '1',
      XDG_CONFIG_HOME: folder,
      FIREBASE_AUTH_EMULATOR_HOST: '',
    },
  })
  // The emulator runs in its own process group; should this process end without close(), take it along.
  const killGroup = () => {
    try {
      process.kill(-child.pid, 'SIGKILL')
    } catch {
      // Already gone.
    }
  }
  process.once('exit', killGroup)
  child.stdout.on('data', (chunk) => { output += chunk })
  child.stderr.on('data', (chunk) => { output += chunk })
  const exited = new Promise((resolve) => child.once('exit', resolve))

  const stopped = async () => {
    process.off('exit', killGroup)
    try {
      process.kill(-child.pid, 'SIGTERM')
    } catch {
      // Already gone.
    }
    const gone = await Promise.race([exited.then(() => true), new Promise((resolve) => setTimeout(() => resolve(false), 5000))])
    if (!gone) {
      try {
        process.kill(-child.pid, 'SIGKILL')
      } catch {
        // Already gone.
      }
      await exited
    }
    await rm(folder, { recursive: true, force: true })
  }

  const url = `http://127.0.0.1:${port}`
  const deadline = Date.now() + READY_TIMEOUT_MS
  while (!(await isReady(url))) {
    if (child.exitCode !== null || Date.now() > deadline) {
      await stopped()
      throw new Error(`The Auth emulator did not start:\n${output}`)
    }
    await new Promise((resolve) => setTimeout(resolve, 200))
  }
  return { url, projectId, close: stopped }
}

/**
 * Creates an account in the emulator and signs it in: answers {uid, email, idToken, refreshToken}. Tests use
 * it for users that did not come through the service's sign-up.
 */
export async function createEmulatorUser(emulatorUrl, { email, password = 'correct horse battery', displayName } = {}) {
  const response = await fetch(`${emulatorUrl}/identitytoolkit.googleapis.com/v1/accounts:signUp?key=standin`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password, displayName, returnSecureToken: true }),
  })
  const answer = await response.json()
  if (!response.ok) throw new Error(`Emulator sign-up failed: ${JSON.stringify(answer)}`)
  return { uid: answer.localId, email, idToken: answer.idToken, refreshToken: answer.refreshToken }
}

/** Signs an existing emulator account in; answers {uid, idToken, refreshToken}. */
export async function signInEmulatorUser(emulatorUrl, { email, password }) {
  const response = await fetch(`${emulatorUrl}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=standin`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password, returnSecureToken: true }),
  })
  const answer = await response.json()
  if (!response.ok) throw new Error(`Emulator sign-in failed: ${JSON.stringify(answer)}`)
  return { uid: answer.localId, idToken: answer.idToken, refreshToken: answer.refreshToken }
}
