import { authReadyPromise, getClientAuth } from '@shell/session/firebase'
import { localWorkspaceEnabled } from '@shell/session/workspace'
import { protectedGuardTarget } from '@shell/guards'

export default defineNuxtRouteMiddleware(async (to) => {
  await authReadyPromise()
  const target = protectedGuardTarget(getClientAuth()?.currentUser ?? null, to.path, localWorkspaceEnabled())
  if (target) return navigateTo(target)
})
