import { currentHost, originPair } from '@shell/origin-links'
import { originRedirectTarget } from '@shell/origins'

// With the site and the editor on two origins, each path belongs to one of them; the other one hands it over.
export default defineNuxtRouteMiddleware((to) => {
  const target = originRedirectTarget(originPair(), currentHost(), to.fullPath)
  if (target) return navigateTo(target, { external: true })
})
