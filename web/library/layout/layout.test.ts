// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Window as HappyWindow } from 'happy-dom'
import { defineComponent, h, nextTick } from 'vue'
import { VApp } from 'vuetify/components'

import { useFocusModeFlag, useImmersiveEditor, useNavDrawer } from '@shell/page-state'
import { LOCAL_STORIES_FLAG } from '@shell/session/workspace'
import { useUserState } from '@shell/session/user-state'
import { buttonNamed, mountPage, settle } from '@library/account/testing/mount-page'
import DefaultLayout from '../../app/layouts/default.vue'
import FullWindow from './FullWindow.vue'
import MenuBar from './MenuBar.vue'
import NavDrawerToggle from './NavDrawerToggle.vue'
import { avatarMenuEntries } from './menu-entries'

const links = vi.hoisted(() => ({ split: false }))
const actions = vi.hoisted(() => ({ signOutAndForget: vi.fn() }))
vi.mock('@shell/origin-links', () => ({
  useOriginLinks: () => ({
    split: links.split,
    site: (path: string) => (links.split ? { href: `https://inkwold.example${path}` } : { to: path }),
    editor: (path: string) => ({ to: path }),
  }),
}))
vi.mock('@library/account/auth-actions', () => actions)

type Mounted = Awaited<ReturnType<typeof mountPage>>
let mounted: Mounted | null = null

const InApp = defineComponent(() => () => h(VApp, null, () => h(MenuBar)))
const Marker = (name: string) => defineComponent(() => () => h('div', { class: name }))

async function openMenuBar(path = '/stories') {
  mounted = await mountPage(InApp, { path, stubs: { NotificationsMenu: Marker('notifications-probe') } })
  return mounted
}

function signIn(uid = 'ada') {
  const user = useUserState()
  user.uid = uid
  user.profile = { display_name: 'Ada' }
}

const texts = (selector: string) => Array.from(document.querySelectorAll(selector)).map((element) => element.textContent?.trim())

beforeEach(() => {
  links.split = false
  localStorage.clear()
  actions.signOutAndForget.mockReset().mockResolvedValue(undefined)
  useNavDrawer().value = null
  useImmersiveEditor().value = false
  useFocusModeFlag().value = false
})

afterEach(() => {
  mounted?.wrapper.unmount()
  mounted = null
  delete window.__INKWOLD_IPC__
  document.body.innerHTML = ''
})

describe('avatar menu entries', () => {
  const titles = (desktop: boolean) => avatarMenuEntries('ada', desktop, (path) => ({ to: path })).map((entry) => ('title' in entry ? entry.title : '—'))

  it('in a browser end with About, a divider and Log Out; the desktop has no About', () => {
    expect(titles(false)).toEqual(['Profile', 'My Stories', 'Shared with Me', 'Friends', 'Find Friends', 'Feedback', 'About Inkwold', '—', 'Log Out'])
    expect(titles(true)).toEqual(['Profile', 'My Stories', 'Shared with Me', 'Friends', 'Find Friends', 'Feedback', '—', 'Log Out'])
  })

  it('lead to the user\'s own pages, and About to the site', () => {
    const entries = avatarMenuEntries('a/b', false, (path) => ({ href: `https://inkwold.example${path}` }))
    const linkOf = (title: string) => entries.find((entry) => 'title' in entry && entry.title === title)
    expect(linkOf('Profile')).toMatchObject({ link: { to: '/a%2Fb/profile' } })
    expect(linkOf('Friends')).toMatchObject({ link: { to: '/a%2Fb/friends' } })
    expect(linkOf('About Inkwold')).toMatchObject({ link: { href: 'https://inkwold.example/' } })
  })
})

describe('menu bar', () => {
  it.each([
    ['a browser, signed out', false, false, ['Download', 'Log In', 'Sign Up'], false],
    ['a browser, signed in', false, true, ['Download'], true],
    ['the desktop, signed out', true, false, ['Log In', 'Sign Up'], false],
    ['the desktop, signed in', true, true, [], true],
  ])('in %s', async (_, desktop, signedIn, buttons, avatar) => {
    if (desktop) window.__INKWOLD_IPC__ = { invoke: async () => null }
    await openMenuBar()
    if (signedIn) signIn()
    await nextTick()
    expect(texts('.menu-bar .v-btn').filter(Boolean)).toEqual(buttons)
    expect(document.querySelector('#user-avatar.iw-menu-btn.avatar-menu') !== null).toBe(avatar)
    expect(document.querySelector('.notifications-probe') !== null).toBe(signedIn)
    expect(document.querySelector('[aria-label="Home"]')).not.toBeNull()
    expect(document.querySelector('[aria-label="Theme"]')).not.toBeNull()
  })

  it('swaps its right-hand side when the user signs out', async () => {
    await openMenuBar()
    signIn()
    await nextTick()
    useUserState().clear()
    await nextTick()
    expect(document.querySelector('#user-avatar')).toBeNull()
    expect(texts('.menu-bar .v-btn').filter(Boolean)).toContain('Log In')
  })

  it('leads home to the story list and Log In to the sign-in page', async () => {
    const { router } = await openMenuBar('/feedback')
    buttonNamed(document, 'Log In').click()
    await settle()
    expect(router.currentRoute.value.path).toBe('/login')
    document.querySelector<HTMLElement>('[aria-label="Home"]')!.click()
    await settle()
    expect(router.currentRoute.value.path).toBe('/stories')
  })

  it('offers the download page of the site when the site is served apart', async () => {
    links.split = true
    await openMenuBar()
    expect(document.querySelector('a.bar-btn[href="https://inkwold.example/download"]')).not.toBeNull()
  })

  async function openAvatarMenu() {
    document.querySelector<HTMLElement>('#user-avatar')!.click()
    await settle()
    return Array.from(document.querySelectorAll<HTMLElement>('.v-overlay__content .v-list-item'))
  }

  it('opens the avatar menu and goes to the chosen page', async () => {
    const { router } = await openMenuBar()
    signIn('ada')
    await nextTick()
    const items = await openAvatarMenu()
    expect(items.map((item) => item.textContent?.trim())).toEqual(['Profile', 'My Stories', 'Shared with Me', 'Friends', 'Find Friends', 'Feedback', 'About Inkwold', 'Log Out'])
    items[3]!.click()
    await settle()
    expect(router.currentRoute.value.path).toBe('/ada/friends')
  })

  it('moves to the sign-in page at once on Log Out, before the sign-out has finished', async () => {
    actions.signOutAndForget.mockReturnValue(new Promise(() => {}))
    const { router } = await openMenuBar()
    signIn('ada')
    await nextTick()
    const items = await openAvatarMenu()
    items.find((item) => item.textContent?.trim() === 'Log Out')!.click()
    await settle()
    expect(actions.signOutAndForget).toHaveBeenCalledOnce()
    expect(router.currentRoute.value.path).toBe('/login')
  })
})

describe('default layout', () => {
  async function openLayout() {
    mounted = await mountPage(DefaultLayout, {
      path: '/stories',
      components: { MenuBar: Marker('menu-bar-probe'), Portfolio: Marker('portfolio-probe'), FullWindow, NavDrawerToggle },
    })
    return mounted
  }

  const shown = () => ({
    menuBar: document.querySelector('.menu-bar-probe') !== null,
    drawer: document.querySelector('.v-navigation-drawer .portfolio-probe') !== null,
    toggle: document.querySelector('.drawer-collapse') !== null,
  })

  it.each([
    // signed in, guest workspace, immersive, focus → menu bar, drawer and toggle
    [false, false, false, false, { menuBar: true, drawer: false, toggle: false }],
    [false, true, false, false, { menuBar: true, drawer: true, toggle: true }],
    [true, false, false, false, { menuBar: true, drawer: true, toggle: true }],
    [true, false, true, false, { menuBar: false, drawer: false, toggle: false }],
    [true, false, false, true, { menuBar: false, drawer: false, toggle: false }],
    [false, true, true, false, { menuBar: false, drawer: false, toggle: false }],
  ])('signed in %s, guest %s, immersive %s, focus %s', async (signedIn, guest, immersive, focus, expected) => {
    if (guest) localStorage.setItem(LOCAL_STORIES_FLAG, '1')
    await openLayout()
    if (signedIn) signIn()
    useImmersiveEditor().value = immersive
    useFocusModeFlag().value = focus
    await nextTick()
    expect(shown()).toEqual(expected)
  })

  it('keeps the drawer as it was while the writing page hid it', async () => {
    await openLayout()
    signIn()
    await settle()
    useNavDrawer().value = false
    useImmersiveEditor().value = true
    await settle()
    useImmersiveEditor().value = false
    await settle()
    expect(shown()).toEqual({ menuBar: true, drawer: true, toggle: true })
    expect(useNavDrawer().value).toBe(false)
    expect(document.querySelector('.drawer-collapse')!.getAttribute('aria-label')).toBe('Expand Your Work')
  })

  it('toggles the drawer from its edge, an unset drawer counting as closed', async () => {
    await openLayout()
    signIn()
    await nextTick()
    useNavDrawer().value = null
    await nextTick()
    const toggle = document.querySelector<HTMLButtonElement>('.drawer-collapse')!
    expect(toggle.getAttribute('aria-label')).toBe('Expand Your Work')
    toggle.click()
    await nextTick()
    expect(useNavDrawer().value).toBe(true)
    expect(toggle.getAttribute('aria-label')).toBe('Collapse Your Work')
    expect(toggle.querySelector('.mdi-chevron-left')).not.toBeNull()
    toggle.click()
    await nextTick()
    expect(useNavDrawer().value).toBe(false)
  })

  it.each([
    [1600, true],
    [800, null],
  ])('leaves an undecided drawer to the UI kit: %i px wide opens as %s', async (width, decided) => {
    (window as unknown as HappyWindow).happyDOM.setViewport({ width, height: 900 })
    window.dispatchEvent(new Event('resize'))
    await openLayout()
    signIn()
    await settle()
    expect(useNavDrawer().value).toBe(decided)
    expect(document.querySelector('.drawer-collapse')!.getAttribute('aria-label')).toBe(decided ? 'Collapse Your Work' : 'Expand Your Work')
  })
})
