// A row command of the chapter rail: a plain button that the UI kit's own classes draw as its small text icon button.
// A long story's rail shows three or four on every row; as kit buttons, each with its icon component, they were
// most of the page's component instances, kept in memory and built again on every open. This one is a function of
// its props: no setup, no state, no child components.
import { h, withDirectives, type FunctionalComponent } from 'vue'
import { Ripple } from 'vuetify/directives'
import { KIT_THEME } from '@shell/ui-kit'

interface RailActionProps {
  /** The icon's name, `mdi-…`. */
  icon: string
  label: string
  disabled?: boolean
}

const theme = `v-theme--${KIT_THEME}`

export const RailAction: FunctionalComponent<RailActionProps> = ({ icon, label, disabled }) => withDirectives(
  h('button', {
    'type': 'button',
    'class': ['v-btn', { 'v-btn--disabled': disabled }, 'v-btn--icon', theme, 'v-btn--density-default',
      'v-btn--size-x-small', 'v-btn--variant-text'],
    disabled,
    'aria-label': label,
  }, [
    h('span', { class: 'v-btn__overlay' }),
    h('span', { class: 'v-btn__underlay' }),
    h('span', { class: 'v-btn__content' }, [
      h('i', { 'class': [icon, 'mdi', 'v-icon', 'notranslate', theme, 'v-icon--size-default'], 'aria-hidden': 'true' }),
    ]),
  ]),
  [[Ripple, !disabled, '', { center: true }]],
)

RailAction.props = { icon: { type: String, required: true }, label: { type: String, required: true }, disabled: Boolean }
