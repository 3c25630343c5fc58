// Follows the provider's ID-token events: writes the signed-in cookie, loads or clears the user state, and
// resolves the ready promise at the first event.
import { markAuthReady } from './firebase'
import type { SessionUser } from './user-state'

export interface UserStateLike {
  uid: string | null
  profile: unknown
  load(user: SessionUser): Promise<void>
  clear(): void
}

export type CookieWriter = (signedIn: boolean) => void

/** Handles one token event (sign-in, sign-out, user switch or refresh). */
export async function onTokenEvent(user: SessionUser | null, state: UserStateLike, writeCookie: CookieWriter): Promise<void> {
  writeCookie(user !== null)
  if (!user) {
    state.clear()
    markAuthReady()
    return
  }
  // A token refresh for the user whose records are already here changes nothing else.
  if (user.uid === state.uid && state.profile) return
  const loading = state.load(user)
  // The uid is set synchronously by load, so waiters may go on before the profile arrives.
  markAuthReady()
  try {
    await loading
  } catch (error) {
    console.error('Failed to load profile/account', error)
    markAuthReady()
  }
}
