import { authReadyPromise, getClientAuth } from '@shell/session/firebase'
import { loginGuardTarget } from '@shell/guards'

export default defineNuxtRouteMiddleware(async () => {
  await authReadyPromise()
  const target = loginGuardTarget(getClientAuth()?.currentUser ?? null)
  if (target) return navigateTo(target)
})
