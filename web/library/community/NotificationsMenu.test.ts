// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { nextTick } from 'vue'

import { useNotificationsSignal } from '@shell/page-state'
import NotificationsMenu from './NotificationsMenu.vue'
import { bodyText, mountWithApp, unmountAll } from './testing'

const api = vi.hoisted(() => ({ fetchNotifications: vi.fn(), dismissNotification: vi.fn(), fetchProfile: vi.fn() }))
vi.mock('@shell/api', () => api)

// Mounting the UI kit is slow on a machine busy with the whole suite.
vi.setConfig({ testTimeout: 20_000 })

let served: Record<string, unknown>[]

beforeEach(() => {
  served = [
    { id: 'old', type: 'friend-request', request_id: 'ann', created_at: 5 },
    { id: 'new', type: 'new-comment', author_uid: 'bo', count: 2, story_id: 's1', created_at: 9 },
    { id: 'mid', type: 'request-feedback', owner_id: 'nobody', title: '', story_id: 's2', created_at: 7 },
  ]
  api.fetchNotifications.mockReset().mockImplementation(async () => served.map((entry) => ({ ...entry })))
  api.dismissNotification.mockReset().mockImplementation(async (_uid: string, id: string) => {
    served = served.filter((entry) => entry.id !== id)
  })
  api.fetchProfile.mockReset().mockImplementation(async (uid: string) =>
    ({ ann: { display_name: 'Ann' }, bo: { display_name: 'Bo' } } as Record<string, unknown>)[uid] ?? null)
})

afterEach(unmountAll)

async function openMenu() {
  const mounted = await mountWithApp(NotificationsMenu)
  ;(document.querySelector('.notifications-menu__bell') as HTMLElement).click()
  await flushPromises()
  return mounted
}

const lines = () => Array.from(document.querySelectorAll('.notifications-menu__line')).map((line) => line.textContent?.trim())
const line = (text: string) => Array.from(document.querySelectorAll<HTMLElement>('.notifications-menu__line'))
  .find((entry) => entry.textContent?.includes(text))!
const bell = () => document.querySelector('.notifications-menu__bell')!

describe('NotificationsMenu', () => {
  it('lists newest first with resolved names and counts them on the bell', async () => {
    await openMenu()
    expect(lines()).toEqual([
      'Bo left 2 comments on your story',
      'Unknown writer shared “a story” with you',
      'Ann sent you a friend request',
    ])
    expect(bell().textContent).toContain('3')
    expect(bell().querySelector('.mdi-bell')).not.toBeNull()
  })

  it('says so when there is nothing, with the outlined bell', async () => {
    served = []
    await openMenu()
    expect(bodyText()).toContain("You're all caught up.")
    expect(bell().querySelector('.mdi-bell-outline')).not.toBeNull()
  })

  it('a friend request only leads to the friends page; other lines are dismissed and open their page', async () => {
    const { router } = await openMenu()
    line('friend request').click()
    await vi.waitFor(() => expect(router.currentRoute.value.fullPath).toBe('/me/friends'))
    expect(api.dismissNotification).not.toHaveBeenCalled()

    ;(bell() as HTMLElement).click()
    await flushPromises()
    line('comments on your story').click()
    await vi.waitFor(() => expect(router.currentRoute.value.fullPath).toBe('/stories/s1'))
    expect(api.dismissNotification).toHaveBeenCalledWith('me', 'new')
    expect(bell().textContent).toContain('2')
  })

  it('the close button dismisses without navigating; a refused dismissal brings the line back', async () => {
    const { router } = await openMenu()
    api.dismissNotification.mockRejectedValueOnce(new Error('500'))
    const reloads = api.fetchNotifications.mock.calls.length
    ;(line('shared').querySelector('[aria-label="Dismiss notification"]') as HTMLElement).click()
    await nextTick()
    expect(lines()).toHaveLength(2)
    await flushPromises()
    expect(api.fetchNotifications.mock.calls.length).toBe(reloads + 1)
    expect(lines()).toHaveLength(3)
    expect(router.currentRoute.value.fullPath).toBe('/')
  })

  it('reloads after a navigation and on the signal, and keeps its list when a load fails', async () => {
    const { router } = await openMenu()
    served.push({ id: 'later', type: 'friend-accepted', friend_id: 'ann', created_at: 20 })
    await router.push('/stories')
    await flushPromises()
    expect(lines()[0]).toBe('Ann accepted your friend request')

    served = served.filter((entry) => entry.id !== 'later')
    useNotificationsSignal().value++
    await flushPromises()
    expect(lines()).toHaveLength(3)

    api.fetchNotifications.mockRejectedValueOnce(new Error('offline'))
    await router.push('/shared')
    await flushPromises()
    expect(lines()).toHaveLength(3)
  })

  it('stops listening to navigations once unmounted', async () => {
    const { router, wrapper } = await openMenu()
    wrapper.unmount()
    const calls = api.fetchNotifications.mock.calls.length
    await router.push('/elsewhere')
    await flushPromises()
    expect(api.fetchNotifications.mock.calls.length).toBe(calls)
  })
})
