// Mounting community, sharing and reader components in unit tests: the UI kit, a signed-in user in the user
// state, and an in-memory router whose every path renders nothing.
import { mount, flushPromises, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import type { Component } from 'vue'
import type { ProfileRecord } from '@shell/api'
import { useUserState } from '@shell/session/user-state'

const vuetify = createVuetify({ components })
const mounted: VueWrapper[] = []

export interface MountOptions {
  props?: Record<string, unknown>
  uid?: string | null
  profile?: ProfileRecord | null
  path?: string
}

export async function mountWithApp(component: Component, { props = {}, uid = 'me', profile = null, path = '/' }: MountOptions = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  const user = useUserState()
  user.uid = uid
  user.profile = profile
  const router: Router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/:anything(.*)*', component: { render: () => null } }],
  })
  await router.push(path)
  await router.isReady()
  const wrapper = mount(component, { props, attachTo: document.body, global: { plugins: [vuetify, pinia, router] } })
  mounted.push(wrapper)
  await flushPromises()
  return { wrapper, router, user }
}

/** Unmounts everything mounted since the last call and empties the page. */
export function unmountAll(): void {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
  document.body.innerHTML = ''
}

export const bodyText = () => document.body.textContent ?? ''

/** The visible buttons whose text is `label`. */
export const buttonsLabelled = (label: string) =>
  Array.from(document.body.querySelectorAll<HTMLButtonElement>('button')).filter((button) => button.textContent?.trim() === label)

export function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((res, rej) => { resolve = res; reject = rej })
  return { promise, resolve, reject }
}
