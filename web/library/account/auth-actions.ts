// The three account operations behind the sign-in, sign-up and reset pages and the menu bar's "Log Out".
import {
  EmailAuthProvider,
  browserSessionPersistence,
  indexedDBLocalPersistence,
  reauthenticateWithCredential,
  sendPasswordResetEmail,
  setPersistence,
  signInWithEmailAndPassword,
  signOut,
  type Auth,
  type UserCredential,
} from 'firebase/auth'
import { storyKeyRing } from '@library/model/keyRing'
import { getClientAuth } from '@shell/session/firebase'

export interface Credentials {
  email: string
  password: string
}

/** What every operation throws when the identity provider is not set up in this build. */
export const AUTH_UNAVAILABLE = Object.freeze({ code: 'app/auth-unavailable', message: 'Authentication is not available right now.' })

function requireAuth(): Auth {
  const auth = getClientAuth()
  if (!auth) throw { ...AUTH_UNAVAILABLE }
  return auth
}

/**
 * Signs in; with `remember` the sign-in outlives the window, else it ends with it. The password is kept in
 * the key ring because protected stories may carry a recovery copy of their key under it.
 */
export async function signIn(credentials: Credentials | null | undefined, remember = true): Promise<UserCredential> {
  if (!credentials) throw new Error('No credentials provided')
  const auth = requireAuth()
  try {
    await setPersistence(auth, remember ? indexedDBLocalPersistence : browserSessionPersistence)
  } catch {
    // The provider keeps its previous persistence; the sign-in itself still works.
  }
  const credential = await signInWithEmailAndPassword(auth, credentials.email, credentials.password)
  storyKeyRing.setAccountPassword(credentials.password)
  return credential
}

/** What the provider answers for a password that is not the account's (the code depends on its settings). */
const WRONG_PASSWORD_CODES = new Set(['auth/wrong-password', 'auth/invalid-credential', 'auth/invalid-login-credentials'])

/**
 * Whether `password` is the signed-in account's, asked of the identity provider by signing in again; a provider
 * that cannot be reached throws.
 */
export async function isAccountPassword(password: string): Promise<boolean> {
  const user = requireAuth().currentUser
  if (!user?.email) throw new Error('No signed-in account to check the password of')
  try {
    await reauthenticateWithCredential(user, EmailAuthProvider.credential(user.email, password))
    return true
  } catch (error) {
    if (WRONG_PASSWORD_CODES.has((error as { code?: string }).code ?? '')) return false
    throw error
  }
}

/** Forgets every unlocked story key and the account password, then signs out at the provider. */
export async function signOutAndForget(): Promise<void> {
  storyKeyRing.clear()
  await signOut(requireAuth())
}

export async function sendResetEmail(email: string): Promise<void> {
  await sendPasswordResetEmail(requireAuth(), email)
}
