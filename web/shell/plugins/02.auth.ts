import { onIdTokenChanged, type Auth } from 'firebase/auth'
import type { FirebaseOptions } from 'firebase/app'
import { initFirebaseClient, markAuthReady, type FirebaseEmulators } from '@shell/session/firebase'
import { onTokenEvent } from '@shell/session/auth-watcher'
import { useUserState } from '@shell/session/user-state'
import { layoutMode, originPair } from '@shell/origin-links'
import { sharedCookieDomain, signedInCookie } from '@shell/origins'

export default defineNuxtPlugin({
  name: 'authPlugin',
  setup() {
    const config = useRuntimeConfig().public
    const settings = config.firebase as FirebaseOptions | undefined
    if (!settings?.apiKey) {
      console.warn('Firebase is not configured (FIREBASE_* env vars missing); auth is disabled.')
      markAuthReady()
      return
    }
    let auth: Auth
    try {
      auth = initFirebaseClient(settings, config.firebaseEmulators as FirebaseEmulators).auth
    } catch (error) {
      console.error('Firebase client init failed; auth is disabled.', error)
      markAuthReady()
      return
    }

    // The site origin never writes the cookie: it only reads what the editor origin wrote.
    const domain = sharedCookieDomain(originPair())
    const secure = window.location.protocol === 'https:'
    const writeCookie =
      layoutMode() === 'landing'
        ? () => {}
        : (signedIn: boolean) => {
            document.cookie = signedInCookie(signedIn, domain, secure)
          }

    const state = useUserState()
    onIdTokenChanged(auth, (user) => {
      void onTokenEvent(user, state, writeCookie)
    })
  },
})
