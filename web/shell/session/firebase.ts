// The identity-provider client: one app and one auth instance per page, plus the promise that tells guards,
// the welcome splash and the story page that the first sign-in state is known.
import { getApps, initializeApp, type FirebaseApp, type FirebaseOptions } from 'firebase/app'
import {
  browserLocalPersistence,
  browserSessionPersistence,
  getAuth,
  indexedDBLocalPersistence,
  initializeAuth,
  type Auth,
} from 'firebase/auth'

export interface FirebaseEmulators {
  authUrl?: string
}

let clientAuth: Auth | null = null

let resolveReady!: () => void
const readyPromise = new Promise<void>((resolve) => {
  resolveReady = resolve
})

/**
 * Sets up the provider app and its auth instance. The provider's default persistence is asked for explicitly
 * so that no popup/redirect helper is installed: it would load frames and scripts from the provider's site,
 * which the desktop host's content security policy refuses. The emulator settings are accepted and unused.
 */
export function initFirebaseClient(settings: FirebaseOptions, _emulators?: FirebaseEmulators): { app: FirebaseApp; auth: Auth } {
  const app = getApps()[0] ?? initializeApp(settings)
  let auth: Auth
  try {
    auth = initializeAuth(app, { persistence: [indexedDBLocalPersistence, browserLocalPersistence, browserSessionPersistence] })
  } catch (error) {
    if ((error as { code?: string }).code !== 'auth/already-initialized') throw error
    auth = getAuth(app)
  }
  clientAuth = auth
  return { app, auth }
}

export function getClientAuth(): Auth | null {
  return clientAuth
}

export function authReadyPromise(): Promise<void> {
  return readyPromise
}

export function markAuthReady(): void {
  resolveReady()
}
