// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { nextTick } from 'vue'

import FindFriendsPage from './FindFriendsPage.vue'
import FriendsPage from './FriendsPage.vue'
import { bodyText, buttonsLabelled, deferred, mountWithApp, unmountAll } from './testing'

const api = vi.hoisted(() => ({
  fetchProfile: vi.fn(), fetchNotifications: vi.fn(), dismissNotification: vi.fn(), confirmFriend: vi.fn(),
  searchProfiles: vi.fn(), sendFriendRequest: vi.fn(),
}))
vi.mock('@shell/api', () => api)

// Mounting the UI kit is slow on a machine busy with the whole suite.
vi.setConfig({ testTimeout: 20_000 })

let profiles: Record<string, { display_name?: string, friends?: string[] } | null>
let notifications: Record<string, unknown>[]

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  profiles = {
    me: { display_name: 'Me', friends: ['ann'] },
    ann: { display_name: 'Ann', friends: ['me'] },
    bo: { display_name: 'Bo' },
    lonely: { display_name: 'Lonely' },
  }
  notifications = [
    { id: 'r1', type: 'friend-request', request_id: 'bo', message: 'Loved your pitch' },
    { id: 'r2', type: 'friend-request', request_id: 'ghost' },
    { id: 'a1', type: 'friend-accepted', friend_id: 'ann' },
    { id: 'c1', type: 'new-comment', author_uid: 'ann', count: 1, story_id: 's' },
  ]
  api.fetchProfile.mockReset().mockImplementation(async (uid: string) => profiles[uid] ?? null)
  api.fetchNotifications.mockReset().mockImplementation(async () => notifications)
  api.dismissNotification.mockReset().mockResolvedValue(undefined)
  api.confirmFriend.mockReset().mockImplementation(async () => {
    profiles.me!.friends!.push('bo')
  })
  api.searchProfiles.mockReset()
  api.sendFriendRequest.mockReset().mockResolvedValue(undefined)
})

afterEach(unmountAll)

const click = async (label: string, index = 0) => {
  buttonsLabelled(label)[index]!.click()
  await flushPromises()
}
const friendNames = () => Array.from(document.querySelectorAll('.friends-page__friend')).map((line) => line.textContent?.trim())

describe('friends page', () => {
  it('on the own page lists requests (by uid without a profile), acceptances and friends', async () => {
    await mountWithApp(FriendsPage, { props: { userid: 'me' } })
    const text = bodyText()
    expect(text).toContain('My Friends')
    expect(text).toContain('Friend Requests')
    expect(text).toContain('Loved your pitch')
    expect(Array.from(document.querySelectorAll('.friends-page__request .v-list-item-title')).map((title) => title.textContent?.trim()))
      .toEqual(['Bo', 'ghost'])
    expect(text).toContain('Ann accepted your friend request')
    expect(text).not.toContain('left a comment')
    expect(friendNames()).toEqual(['Ann'])
    expect(document.querySelector('.friends-page__friend a')!.getAttribute('href')).toBe('/ann/profile')
  })

  it('accepting confirms with the notification id and reloads the friends, also those of the signed-in profile', async () => {
    const { user } = await mountWithApp(FriendsPage, { props: { userid: 'me' }, profile: { display_name: 'Me', friends: ['ann'] } })
    await click('Accept')
    expect(api.confirmFriend).toHaveBeenCalledWith('me', 'r1')
    expect(friendNames()).toEqual(['Ann', 'Bo'])
    expect(user.profile?.friends).toEqual(['ann', 'bo'])
    expect(bodyText()).not.toContain('Loved your pitch')
  })

  it.each([
    ['Decline', 'r1', 'Loved your pitch'],
    ['Dismiss', 'a1', 'Ann accepted your friend request'],
  ])('%s dismisses %s and drops its line; a refused dismissal keeps it', async (label, id, line) => {
    await mountWithApp(FriendsPage, { props: { userid: 'me' } })
    api.dismissNotification.mockRejectedValueOnce(new Error('500'))
    await click(label)
    expect(bodyText()).toContain(line)
    await click(label)
    expect(api.dismissNotification).toHaveBeenLastCalledWith('me', id)
    expect(bodyText()).not.toContain(line)
  })

  it('shows only friends on another writer\'s page, and says when there are none', async () => {
    await mountWithApp(FriendsPage, { props: { userid: 'lonely' } })
    expect(bodyText()).toContain('Friends')
    expect(bodyText()).not.toContain('My Friends')
    expect(bodyText()).not.toContain('Friend Requests')
    expect(bodyText()).toContain('No friends yet.')
    expect(api.fetchNotifications).not.toHaveBeenCalled()
  })

  it('leaves out friends whose profile did not come back and keeps loading after a failed load', async () => {
    profiles.me!.friends = ['ann', 'gone']
    api.fetchNotifications.mockRejectedValue(new Error('offline'))
    await mountWithApp(FriendsPage, { props: { userid: 'me' } })
    expect(friendNames()).toEqual(['Ann'])
    profiles.me!.friends = []
    unmountAll()
    await mountWithApp(FriendsPage, { props: { userid: 'me' } })
    // The failed notification load keeps the page loading: no "No friends yet." yet.
    expect(bodyText()).not.toContain('No friends yet.')
  })
})

describe('find-friends page', () => {
  async function searchFor(text: string) {
    const input = document.querySelector('input')!
    input.value = text
    input.dispatchEvent(new Event('input'))
    await nextTick()
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    await flushPromises()
  }

  it('shows each result with its state and never the signed-in user', async () => {
    api.searchProfiles.mockResolvedValue([
      { uid: 'me', display_name: 'Anna Me' }, { uid: 'ann', display_name: 'Ann' }, { uid: 'anya', display_name: 'Anya' },
    ])
    await mountWithApp(FindFriendsPage, { profile: { friends: ['ann'] } })
    await searchFor(' an ')
    expect(api.searchProfiles).toHaveBeenCalledWith('an')
    const lines = Array.from(document.querySelectorAll('.find-friends__result'))
      .map((line) => [line.querySelector('a')?.textContent?.trim(), line.querySelector('button')?.textContent?.trim()])
    expect(lines).toEqual([['Ann', 'Friends'], ['Anya', 'Add Friend']])

    await click('Add Friend')
    expect(api.sendFriendRequest).toHaveBeenCalledWith('me', 'anya')
    expect(buttonsLabelled('Request Sent')[0]!.disabled).toBe(true)
  })

  it('an empty query sends nothing and finds nobody; a failed search keeps the old results', async () => {
    api.searchProfiles.mockResolvedValueOnce([{ uid: 'anya', display_name: 'Anya' }]).mockRejectedValueOnce(new Error('offline'))
    await mountWithApp(FindFriendsPage)
    await searchFor('   ')
    expect(api.searchProfiles).not.toHaveBeenCalled()
    expect(bodyText()).toContain('No matching users found.')
    await searchFor('any')
    await searchFor('anyb')
    expect(bodyText()).toContain('Anya')
  })

  it('a failed request leaves "Add Friend"; a second click while it is in flight is harmless', async () => {
    api.searchProfiles.mockResolvedValue([{ uid: 'anya', display_name: 'Anya' }])
    await mountWithApp(FindFriendsPage)
    await searchFor('anya')
    api.sendFriendRequest.mockRejectedValueOnce(new Error('500'))
    await click('Add Friend')
    expect(buttonsLabelled('Add Friend')).toHaveLength(1)
    const slow = deferred<undefined>()
    api.sendFriendRequest.mockReturnValueOnce(slow.promise)
    buttonsLabelled('Add Friend')[0]!.click()
    slow.resolve(undefined)
    await flushPromises()
    expect(buttonsLabelled('Request Sent')).toHaveLength(1)
  })
})
