// The site pages only need to know whether to offer "Open the app" or the sign-up and sign-in buttons: the
// shared cookie says so before the identity provider has answered, and on the site origin it is all there is.
import { computed } from 'vue'
import { SIGNED_IN_COOKIE } from '@shell/origins'
import { useUserState } from '@shell/session/user-state'

export function cookieSaysSignedIn(cookie: string): boolean {
  return cookie.split(';').some((pair) => pair.trim() === `${SIGNED_IN_COOKIE}=1`)
}

export function useSignedInLook() {
  const userState = useUserState()
  return computed(() => userState.hasUser || (typeof document !== 'undefined' && cookieSaysSignedIn(document.cookie)))
}
