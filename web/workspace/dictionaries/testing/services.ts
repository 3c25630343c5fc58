// The services the dictionary tests run against: the web service stand-in on 127.0.0.1 for accounts and the page's
// local storage for guest story files, reached through the real story-service facade. The test file mocks
// '@shell/session/firebase' with `session` so that the client sends a token the stand-in accepts.
import { vi } from 'vitest'
import { startStandin } from '../../../standin/server.mjs'
import { setApiBase } from '@shell/api-base'
import { memoryStore } from '@library/services/testing/fixtures'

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
  const store = memoryStore()
  return {
    getItem: store.getItem,
    setItem: store.setItem,
    removeItem: store.removeItem,
    clear: () => store.items.clear(),
    key: (index) => [...store.items.keys()][index] ?? null,
    get length() { return store.items.size },
  }
}

/** Starts the stand-in and points the client at it; guest stories go to a fresh in-memory local storage. */
export async function startDictionaryServices() {
  const standin = await startStandin()
  setApiBase(standin.url)
  // A DOM test environment brings its own local storage.
  if (typeof window === 'undefined') vi.stubGlobal('window', { localStorage: pageStorage() })
  return standin
}
