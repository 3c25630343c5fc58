import { runDesktopStartup } from '@shell/startup/desktop-startup'

export default defineNuxtPlugin({
  name: 'desktopStartupPlugin',
  setup(nuxtApp) {
    nuxtApp.hook('app:mounted', () => runDesktopStartup())
  },
})
