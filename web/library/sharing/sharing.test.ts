// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { defineComponent, h, nextTick, ref } from 'vue'

import type { StoryRecord } from '@shell/api'
import { bodyText, buttonsLabelled, deferred, mountWithApp, unmountAll } from '../community/testing'
import SharedWithMePage from './SharedWithMePage.vue'
import StoryShareDialog from './StoryShareDialog.vue'
import { shareLink } from './share-link'

const api = vi.hoisted(() => ({ fetchProfile: vi.fn(), shareStory: vi.fn(), listSharedStories: vi.fn() }))
vi.mock('@shell/api', () => api)

// Mounting the UI kit is slow on a machine busy with the whole suite.
vi.setConfig({ testTimeout: 20_000 })

const PROFILES: Record<string, unknown> = {
  me: { display_name: 'Me', friends: ['ann', 'nameless'] },
  ann: { display_name: 'Ann' },
}

function storyRecord(fields: Partial<StoryRecord> = {}): StoryRecord {
  return {
    id: 'story-1', owner_uid: 'me', title: 'Harbour', status: 'drafting', segment_order: [], created_at: 1, updated_at: 1,
    encryption: null, shared_uids: [], share_token: null, ...fields,
  }
}

beforeEach(() => {
  api.fetchProfile.mockReset().mockImplementation(async (uid: string) => PROFILES[uid] ?? null)
  api.shareStory.mockReset()
  api.listSharedStories.mockReset()
})

afterEach(() => {
  unmountAll()
  vi.useRealTimers()
})

/** The dialog as the story page mounts it: the story record takes every answer. */
async function openDialog(fields: Partial<StoryRecord> = {}) {
  const open = ref(true)
  const story = ref(storyRecord(fields))
  const changes: [string[], string | null][] = []
  const Host = defineComponent(() => () => h(StoryShareDialog, {
    modelValue: open.value, story: story.value, uid: 'me',
    'onUpdate:modelValue': (value: boolean) => { open.value = value },
    onChanged: (uids: string[], token: string | null) => {
      changes.push([uids, token])
      story.value = { ...story.value, shared_uids: uids, share_token: token }
    },
  }))
  await mountWithApp(Host)
  return { open, story, changes }
}

const friendLines = () => Array.from(document.querySelectorAll('.story-share__friend'))
  .map((line) => `${line.querySelector('.v-list-item-title')?.textContent?.trim()}: ${line.querySelector('button')?.textContent?.trim()}`)

describe('share dialog', () => {
  it('an encrypted story shows only the notice and loads nothing', async () => {
    await openDialog({ encryption: { mode: 'password' } as unknown as StoryRecord['encryption'] })
    expect(bodyText()).toContain('This story is encrypted')
    expect(bodyText()).not.toContain('Share link')
    expect(api.fetchProfile).not.toHaveBeenCalled()
  })

  it('lists friends by name, by uid when unresolved, with Share or Remove by the sharing state', async () => {
    api.shareStory.mockResolvedValue({ shared_uids: ['ann'], share_token: null })
    const { changes } = await openDialog({ shared_uids: ['nameless'] })
    expect(friendLines()).toEqual(['Ann: Share', 'nameless: Remove'])
    buttonsLabelled('Share')[0]!.click()
    await flushPromises()
    expect(api.shareStory).toHaveBeenCalledWith('me', 'story-1', { add_uid: 'ann' })
    expect(changes).toEqual([[['ann'], null]])
    expect(friendLines()).toEqual(['Ann: Remove', 'nameless: Share'])
  })

  it('sends one change at a time, with every share button disabled meanwhile', async () => {
    const answer = deferred<unknown>()
    api.shareStory.mockReturnValue(answer.promise)
    await openDialog()
    buttonsLabelled('Share')[0]!.click()
    buttonsLabelled('Share')[0]!.click()
    await nextTick()
    expect(buttonsLabelled('Share').every((button) => button.disabled)).toBe(true)
    expect(buttonsLabelled('Create share link')[0]!.disabled).toBe(true)
    answer.resolve({ shared_uids: ['ann'], share_token: null })
    await flushPromises()
    expect(api.shareStory).toHaveBeenCalledTimes(1)
  })

  it('makes, rotates and turns off the link, showing the link of the current token', async () => {
    api.shareStory
      .mockResolvedValueOnce({ shared_uids: [], share_token: 'tok1' })
      .mockResolvedValueOnce({ shared_uids: [], share_token: 'tok/2' })
      .mockResolvedValueOnce({ shared_uids: [], share_token: null })
    await openDialog()
    const field = () => document.querySelector<HTMLInputElement>('.story-share__field input')
    buttonsLabelled('Create share link')[0]!.click()
    await flushPromises()
    expect(field()!.value).toBe(`${window.location.origin}/#/shared/story-1?t=tok1`)
    buttonsLabelled('Rotate')[0]!.click()
    await flushPromises()
    expect(field()!.value).toBe(`${window.location.origin}/#/shared/story-1?t=tok%2F2`)
    buttonsLabelled('Turn off')[0]!.click()
    await flushPromises()
    expect(field()).toBeNull()
    expect(api.shareStory.mock.calls.map((call) => call[2])).toEqual([{ link: 'enable' }, { link: 'rotate' }, { link: 'disable' }])
  })

  it('a refused change says so and changes nothing', async () => {
    api.shareStory.mockRejectedValue(new Error('500'))
    const { changes } = await openDialog()
    buttonsLabelled('Create share link')[0]!.click()
    await flushPromises()
    expect(bodyText()).toContain("That didn't go through — try again.")
    expect(changes).toEqual([])
  })

  it('a failed friends load leaves the link section working; reopening loads again and clears the error', async () => {
    api.fetchProfile.mockRejectedValueOnce(new Error('offline'))
    const { open } = await openDialog()
    expect(bodyText()).toContain("Couldn't load your friends list.")
    expect(bodyText()).toContain('No friends yet')
    expect(buttonsLabelled('Create share link')).toHaveLength(1)
    open.value = false
    await flushPromises()
    open.value = true
    await flushPromises()
    expect(bodyText()).not.toContain("Couldn't load your friends list.")
    expect(friendLines()).toHaveLength(2)
  })

  it('copies the link and says so for two seconds; a refused copy asks for a manual one', async () => {
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('denied'))
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true })
    await openDialog({ share_token: 'tok' })
    vi.useFakeTimers()
    buttonsLabelled('Copy')[0]!.click()
    await vi.advanceTimersByTimeAsync(0)
    expect(writeText).toHaveBeenCalledWith(shareLink(window.location.origin, 'story-1', 'tok'))
    expect(buttonsLabelled('Copied')).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(2_000)
    expect(buttonsLabelled('Copied')).toHaveLength(0)
    buttonsLabelled('Copy')[0]!.click()
    await vi.advanceTimersByTimeAsync(0)
    expect(bodyText()).toContain("Couldn't copy — select the link text manually.")
  })
})

describe('shared with me', () => {
  it('lists each story with its author, linking to the reader without a token', async () => {
    api.listSharedStories.mockResolvedValue([{ id: 's 1', title: 'Harbour', owner_name: 'Ann' }, { id: 's2', title: '', owner_name: 'Bo' }])
    await mountWithApp(SharedWithMePage)
    const entries = Array.from(document.querySelectorAll<HTMLAnchorElement>('.shared-with-me__entry'))
    expect(entries.map((entry) => entry.textContent?.replace(/\s+/g, ' ').trim())).toEqual(['Harbourby Ann', 'Untitled Storyby Bo'])
    expect(entries.map((entry) => entry.getAttribute('href'))).toEqual(['/shared/s%201', '/shared/s2'])
  })

  it.each([
    ['a failed load', () => api.listSharedStories.mockRejectedValue(new Error('offline')), "Couldn't load shared stories — try again in a moment."],
    ['no stories', () => api.listSharedStories.mockResolvedValue([]), 'No one has shared a story with you yet.'],
  ])('%s', async (_name, arrange, text) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    arrange()
    await mountWithApp(SharedWithMePage)
    expect(bodyText()).toContain(text)
  })
})
