import { setApiBase } from '@shell/api-base'

export default defineNuxtPlugin({
  name: 'apiBasePlugin',
  setup() {
    setApiBase(useRuntimeConfig().public.apiBase as string | undefined)
  },
})
