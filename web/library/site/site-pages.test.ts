// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import type { ReleaseRecord } from '@shell/api/records'
import { useUserState } from '@shell/session/user-state'

const api = vi.hoisted(() => ({ fetchReleases: vi.fn(), fetchProfile: vi.fn(), fetchAccount: vi.fn() }))
const page = vi.hoisted(() => ({ desktop: false, mode: 'single', guestFlag: false }))
vi.mock('@shell/api', () => api)
vi.mock('@shell/api-base', () => ({ withApiBase: (path: string) => `https://api.test${path}` }))
vi.mock('@shell/ipc', () => ({ isDesktopHost: () => page.desktop }))
vi.mock('@shell/origin-links', () => ({
  layoutMode: () => page.mode,
  useOriginLinks: () => ({ split: false, editor: (path: string) => ({ to: path }), site: (path: string) => ({ to: path }) }),
}))
vi.mock('@shell/session/workspace', () => ({ LOCAL_WORKSPACE: 'local', localWorkspaceEnabled: () => page.guestFlag }))

const { default: DownloadPage } = await import('./DownloadPage.vue')
const { default: LandingPage } = await import('./LandingPage.vue')

const vuetify = createVuetify({ components })
const AGENTS = {
  ipad: 'Mozilla/5.0 (iPad; CPU OS 17_5 like Mac OS X) AppleWebKit/605.1.15',
  windows: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)',
  linux: 'Mozilla/5.0 (X11; Linux x86_64)',
}

function useAgent(agent: string) {
  Object.defineProperty(navigator, 'userAgent', { value: agent, configurable: true })
}

const release = (version: string, names: string[], extra: Partial<ReleaseRecord> = {}): ReleaseRecord => ({
  version, name: `Inkwold ${version}`, published_at: '2026-03-05T12:00:00', notes: '',
  assets: names.map((name) => ({ name, size: 12_582_912, download: `/files/${name}` })), ...extra,
})

async function mountPage(component: typeof DownloadPage) {
  const wrapper = mount(component, { attachTo: document.body, global: { plugins: [vuetify], stubs: { NuxtLink: true, ReleaseNotes: true } } })
  await flushPromises()
  return wrapper
}

beforeEach(() => {
  setActivePinia(createPinia())
  Object.assign(page, { desktop: false, mode: 'single', guestFlag: false })
  api.fetchReleases.mockReset()
  document.cookie = 'iw-signed-in=; Max-Age=0'
})
afterEach(() => {
  document.body.innerHTML = ''
})

describe('the download page', () => {
  it('offers the mac installer to an iPad, with its kind, size and date', async () => {
    useAgent(AGENTS.ipad)
    api.fetchReleases.mockResolvedValue({ releases: [release('0.3.0', ['Inkwold.dmg', 'Inkwold.msi', 'checksums.txt'])] })
    const wrapper = await mountPage(DownloadPage)
    expect(wrapper.text()).toContain('Inkwold 0.3.0 — published March 5, 2026')
    const primary = wrapper.findAll('a').find((a) => a.text().includes('Download for macOS'))!
    expect(primary.attributes('href')).toBe('https://api.test/files/Inkwold.dmg')
    expect(wrapper.text()).toContain('.dmg · 12.0 MB')
    // Windows has an installer, Linux has none in this edition and is left out of the row.
    expect(wrapper.find('.download__others').text()).toBe('Windows (.msi)')
  })

  it('says so when the latest edition has nothing for this platform', async () => {
    useAgent(AGENTS.linux)
    api.fetchReleases.mockResolvedValue({ releases: [release('0.3.0', ['Inkwold.exe'], { published_at: '' })] })
    const wrapper = await mountPage(DownloadPage)
    expect(wrapper.text()).toContain('No installer for your platform in this edition yet — see every download below.')
    expect(wrapper.find('.download__others').text()).toBe('Windows (.exe)')
  })

  it.each([
    ['a failed fetch', () => api.fetchReleases.mockRejectedValue(new TypeError('Failed to fetch'))],
    ['an empty list', () => api.fetchReleases.mockResolvedValue({ releases: [] })],
  ])('shows "Coming soon" after %s and nothing more', async (_, answer) => {
    useAgent(AGENTS.windows)
    answer()
    const wrapper = await mountPage(DownloadPage)
    expect(wrapper.text()).toContain('Coming soon')
    expect(wrapper.find('.download__others').exists()).toBe(false)
    expect(wrapper.find('.download__card--empty').exists()).toBe(true)
  })

  it('lists earlier editions with their installers only', async () => {
    useAgent(AGENTS.windows)
    api.fetchReleases.mockResolvedValue({
      releases: [release('0.3.0', ['Inkwold.msi']), release('0.2.0', ['Inkwold.deb', 'checksums.txt', 'Inkwold.AppImage'])],
    })
    const wrapper = await mountPage(DownloadPage)
    await wrapper.findAll('.v-expansion-panel-title').at(-1)!.trigger('click')
    await flushPromises()
    const links = wrapper.findAll('.download__edition-links a').map((a) => a.text())
    expect(links).toEqual(['.deb · 12.0 MB', '.AppImage · 12.0 MB'])
  })
})

describe('the landing page', () => {
  const actions = (wrapper: Awaited<ReturnType<typeof mountPage>>) =>
    wrapper.find('.landing__actions').findAll('a, button').map((b) => b.text())

  it.each([
    { name: 'signed out', setup: () => {}, expected: ['Sign up free', 'Log in'] },
    { name: 'with the signed-in cookie', setup: () => { document.cookie = 'iw-signed-in=1' }, expected: ['Open the app'] },
    { name: 'with a user', setup: () => { Object.assign(useUserState(), { uid: 'u1' }) }, expected: ['Open the app'] },
  ])('offers $expected when $name', async ({ setup, expected }) => {
    setup()
    const wrapper = await mountPage(LandingPage)
    expect(actions(wrapper)).toEqual(expected)
  })

  it.each([
    { guestFlag: false, shown: false },
    { guestFlag: true, shown: true },
  ])('shows the guest alert only with the guest workspace on ($guestFlag)', async ({ guestFlag, shown }) => {
    page.guestFlag = guestFlag
    const wrapper = await mountPage(LandingPage)
    expect(wrapper.text().includes('You can write right here on this device — no account needed.')).toBe(shown)
  })

  it.each([
    { desktop: true, mode: 'single' },
    { desktop: false, mode: 'editor' },
  ])('renders nothing under the desktop host or on the editor origin (%o)', async ({ desktop, mode }) => {
    Object.assign(page, { desktop, mode })
    const wrapper = await mountPage(LandingPage)
    expect(wrapper.find('.landing').exists()).toBe(false)
  })
})
