import { styleNonce } from '@shell/style-nonce'
import { createUiKit } from '@shell/ui-kit'

export default defineNuxtPlugin({
  name: 'uiKitPlugin',
  setup(nuxtApp) {
    nuxtApp.vueApp.use(createUiKit({ cspNonce: styleNonce() || undefined }))
  },
})
