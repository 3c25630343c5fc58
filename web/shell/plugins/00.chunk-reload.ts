import { reloadAppAt } from '@shell/chunk-reload'

// Replaces the frame's own chunk-reload step, which reloads at a server path and so loses hash routes.
export default defineNuxtPlugin({
  name: 'chunkReloadPlugin',
  setup(nuxtApp) {
    const router = useRouter()
    const chunkErrors = new Set<unknown>()
    router.beforeEach(() => {
      chunkErrors.clear()
    })
    nuxtApp.hook('app:chunkError', ({ error }) => {
      chunkErrors.add(error)
    })
    router.onError((error, to) => {
      if (chunkErrors.has(error) && !reloadAppAt(to.fullPath)) void nuxtApp.runWithContext(() => showError(error))
    })
    // A new build was announced: the next navigation loads it.
    nuxtApp.hook('app:manifest:update', () => {
      router.beforeResolve((to) => {
        reloadAppAt(to.fullPath)
      })
    })
  },
})
