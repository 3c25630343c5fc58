// The UI kit (Vuetify) as the app creates it: every component and the directives the app uses, the icon set
// and the themes. The Nuxt plugin and the editor's test page both build it here, so a test page lays out the
// editor exactly as the app does.
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { ClickOutside, Intersect, Mutate, Resize, Ripple, Scroll, Tooltip, Touch } from 'vuetify/directives'
import { aliases, mdi } from 'vuetify/iconsets/mdi'

/** `cspNonce`: the nonce the UI kit puts on its theme's style element (the desktop host's policy asks for it). */
export function createUiKit({ cspNonce }: { cspNonce?: string } = {}) {
  return createVuetify({
    components,
    directives: { ClickOutside, Intersect, Mutate, Resize, Ripple, Scroll, Tooltip, Touch },
    icons: { defaultSet: 'mdi', aliases, sets: { mdi } },
    // The UI kit stays in its "dark" theme for good: colour themes rewrite that theme's variables instead.
    theme: {
      defaultTheme: 'dark',
      cspNonce,
      themes: {
        dark: { colors: { 'proof-touched': '#B388FF' } },
        light: { colors: { 'proof-touched': '#6A3AB2' } },
      },
    },
  })
}
