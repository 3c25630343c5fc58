// The decisions of the two named route guards. Both ask the identity provider (not the user state), so they
// are right before the user's profile has loaded.
import { lastStoryPath } from './startup/last-story'

export interface GuardUser {
  uid: string
}

/** Sign-in, sign-up and reset pages: a signed-in user goes back to the last story instead. */
export function loginGuardTarget(user: GuardUser | null): string | null {
  return user ? lastStoryPath(user.uid) : null
}

/** Pages behind an account; a guest may open the story list and stories when the guest workspace is on. */
export function protectedGuardTarget(user: GuardUser | null, path: string, localWorkspace: boolean): string | null {
  if (user) return null
  if (localWorkspace && path.startsWith('/stories')) return null
  return '/login'
}
