// Mounts a component the way the app shows it: with the UI kit, a fresh store, a memory router holding the
// given routes, and the app's global link button.
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import * as directives from 'vuetify/directives'
import { defineComponent, h, type Component } from 'vue'
import { createMemoryHistory, createRouter, useRouter, type RouteLocationRaw } from 'vue-router'

const vuetify = createVuetify({ components, directives })

// The app's `NuxtLinkBtn` reads the router through the frame's imports; this one reads it directly.
const NuxtLinkBtn = defineComponent({
  props: { to: { type: [String, Object], required: true } },
  setup(props, { slots }) {
    const router = useRouter()
    return () => h(components.VBtn, { class: 'nuxt-link-btn', onClick: () => router.push(props.to as RouteLocationRaw) }, slots)
  },
})

const Blank = defineComponent(() => () => h('div'))

/** Paths the router knows besides the start path; every one shows an empty page. */
const KNOWN_PATHS = ['/', '/login', '/signup', '/reset', '/stories', '/stories/:id', '/:userid/profile', '/:userid/friends',
  '/update-profile', '/shared', '/find-friends', '/feedback', '/download']

/** Mounts with a fresh store, or with `pinia` when the test has filled one beforehand. */
export async function mountPage(component: Component, { path = '/', props = {}, stubs = {}, components = {}, pinia = createPinia() }: {
  path?: string
  props?: Record<string, unknown>
  stubs?: Record<string, Component | boolean>
  /** Further components the app registers globally. */
  components?: Record<string, Component>
  pinia?: Pinia
} = {}) {
  setActivePinia(pinia)
  const router = createRouter({ history: createMemoryHistory(), routes: KNOWN_PATHS.map((known) => ({ path: known, component: Blank })) })
  await router.push(path)
  await router.isReady()
  const wrapper = mount(component, {
    props,
    attachTo: document.body,
    global: { plugins: [vuetify, pinia, router], components: { NuxtLinkBtn, ...components }, stubs },
  })
  return { wrapper, router, pinia }
}

/** The button whose text is `label`, among those under `root`. */
export function buttonNamed(root: ParentNode, label: string): HTMLButtonElement {
  const found = Array.from(root.querySelectorAll<HTMLButtonElement>('button')).find((button) => button.textContent?.trim() === label)
  if (!found) throw new Error(`no button "${label}"`)
  return found
}

/** Waits until pending promises and the re-render they cause have run. */
export async function settle(): Promise<void> {
  for (let round = 0; round < 5; round++) await new Promise((resolve) => setTimeout(resolve, 0))
}
