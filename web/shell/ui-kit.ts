// The UI kit (Vuetify) as the app creates it: the components and directives the app uses, the icon set and the
// themes. The Nuxt plugin and the editor's test page both build it here, so a test page lays out the editor exactly
// as the app does.
import { createVuetify } from 'vuetify'
import {
  VAlert, VApp, VAppBar, VAvatar, VBadge, VBtn, VBtnToggle, VCard, VCardActions, VCardItem, VCardSubtitle, VCardText,
  VCardTitle, VCheckbox, VChip, VCol, VCombobox, VDialog, VDivider, VExpansionPanel, VExpansionPanelText,
  VExpansionPanelTitle, VExpansionPanels, VFileInput, VForm, VIcon, VImg, VList, VListItem, VListItemSubtitle,
  VListItemTitle, VListSubheader, VMain, VMenu, VNavigationDrawer, VProgressCircular, VProgressLinear, VRadio,
  VRadioGroup, VRow, VSelect, VSnackbar, VSpacer, VTextField, VTextarea, VTooltip, VVirtualScroll,
} from 'vuetify/components'
import { ClickOutside, Intersect, Mutate, Resize, Ripple, Scroll, Tooltip, Touch } from 'vuetify/directives'
import { aliases, mdi } from 'vuetify/iconsets/mdi'

// The components the app's templates use, registered under their tag names (<v-btn> is VBtn). Only these are built
// into the app, with their styles: the whole kit would cost every window its unused style rules and code.
const components = {
  VAlert, VApp, VAppBar, VAvatar, VBadge, VBtn, VBtnToggle, VCard, VCardActions, VCardItem, VCardSubtitle, VCardText,
  VCardTitle, VCheckbox, VChip, VCol, VCombobox, VDialog, VDivider, VExpansionPanel, VExpansionPanelText,
  VExpansionPanelTitle, VExpansionPanels, VFileInput, VForm, VIcon, VImg, VList, VListItem, VListItemSubtitle,
  VListItemTitle, VListSubheader, VMain, VMenu, VNavigationDrawer, VProgressCircular, VProgressLinear, VRadio,
  VRadioGroup, VRow, VSelect, VSnackbar, VSpacer, VTextField, VTextarea, VTooltip, VVirtualScroll,
}

/** The UI kit's one theme (see the themes below); a plain element drawn with the kit's classes names it too. */
export const KIT_THEME = 'dark'

/** `cspNonce`: the nonce the UI kit puts on its theme's style element (the desktop host's policy asks for it). */
export function createUiKit({ cspNonce }: { cspNonce?: string } = {}) {
  return createVuetify({
    components,
    directives: { ClickOutside, Intersect, Mutate, Resize, Ripple, Scroll, Tooltip, Touch },
    icons: { defaultSet: 'mdi', aliases, sets: { mdi } },
    // The UI kit stays in its "dark" theme for good: colour themes rewrite that theme's variables instead.
    theme: {
      defaultTheme: KIT_THEME,
      cspNonce,
      themes: {
        dark: { colors: { 'proof-touched': '#B388FF' } },
        light: { colors: { 'proof-touched': '#6A3AB2' } },
      },
    },
  })
}
