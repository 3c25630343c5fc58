import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { ClickOutside, Intersect, Mutate, Resize, Ripple, Scroll, Tooltip, Touch } from 'vuetify/directives'
import { aliases, mdi } from 'vuetify/iconsets/mdi'
import { styleNonce } from '@shell/style-nonce'

// The UI kit stays in its "dark" theme for good: colour themes rewrite that theme's variables instead.
export default defineNuxtPlugin({
  name: 'uiKitPlugin',
  setup(nuxtApp) {
    const vuetify = createVuetify({
      components,
      directives: { ClickOutside, Intersect, Mutate, Resize, Ripple, Scroll, Tooltip, Touch },
      icons: { defaultSet: 'mdi', aliases, sets: { mdi } },
      theme: {
        defaultTheme: 'dark',
        cspNonce: styleNonce() || undefined,
        themes: {
          dark: { colors: { 'proof-touched': '#B388FF' } },
          light: { colors: { 'proof-touched': '#6A3AB2' } },
        },
      },
    })
    nuxtApp.vueApp.use(vuetify)
  },
})
