import { applyTheme, DEFAULT_THEME_ID, getTheme, THEME_KEY } from '@shell/theme/themes'

// The entry style sheet already carries the default theme, so only another stored theme needs work.
export default defineNuxtPlugin({
  name: 'themeRestorePlugin',
  setup(nuxtApp) {
    nuxtApp.hook('app:mounted', () => {
      const stored = localStorage.getItem(THEME_KEY)
      if (stored && stored !== DEFAULT_THEME_ID) applyTheme(getTheme(stored))
    })
  },
})
