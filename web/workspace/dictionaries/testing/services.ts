// The services the dictionary tests run against: the web service stand-in on 127.0.0.1 for accounts and the page's
// local storage for guest story files, reached through the real story-service facade. The test file mocks
// '@shell/session/firebase' with `session` so that the client sends a token the stand-in accepts.
import { spawn } from 'node:child_process'
import { resolve } from 'node:path'
import { vi } from 'vitest'
import { setApiBase } from '@shell/api-base'

export interface TestSession { user: null | { uid: string, getIdToken(): Promise<string> } }

/** An unsigned token of the identity provider's emulator, which is all the stand-in checks without one. */
function emulatorToken(uid: string): string {
  const seconds = Math.floor(Date.now() / 1000)
  const part = (value: unknown) => Buffer.from(JSON.stringify(value)).toString('base64url')
  return `${part({ alg: 'none', typ: 'JWT' })}.${part({
    iss: 'https://securetoken.google.com/demo-inkwold', aud: 'demo-inkwold', sub: uid, iat: seconds, exp: seconds + 3600,
  })}.`
}

export function signIn(session: TestSession, uid: string): void {
  session.user = { uid, getIdToken: async () => emulatorToken(uid) }
}

function pageStorage(): Storage {
  const items = new Map<string, string>()
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => { items.set(key, value) },
    removeItem: (key) => { items.delete(key) },
    clear: () => items.clear(),
    key: (index) => [...items.keys()][index] ?? null,
    get length() { return items.size },
  }
}

/**
 * Starts the stand-in (in a child process: a DOM test environment cannot load it) and points the client at it; guest
 * stories go to the environment's local storage, or a fresh in-memory one without a DOM. `close` stops it.
 */
export async function startDictionaryServices(): Promise<{ url: string, close(): Promise<void> }> {
  // Vitest runs from the web folder.
  const child = spawn(process.execPath, [resolve('workspace/dictionaries/testing/standin-process.mjs')], { stdio: ['pipe', 'pipe', 'inherit'] })
  const url = await new Promise<string>((ready, fail) => {
    let output = ''
    child.stdout.on('data', (chunk: Buffer) => {
      output += chunk.toString()
      if (output.includes('\n')) ready(output.trim())
    })
    child.once('exit', (code) => fail(new Error(`stand-in exited with ${code}`)))
  })
  setApiBase(url)
  if (typeof window === 'undefined') vi.stubGlobal('window', { localStorage: pageStorage() })
  return {
    url,
    close: () => new Promise((done) => {
      child.once('exit', () => done())
      child.stdin.end()
    }),
  }
}
