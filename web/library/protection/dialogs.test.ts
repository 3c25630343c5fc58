// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { nextTick } from 'vue'
import { createStoryEncryption, storyKeyRing } from '@library/model'
import type { FullStoryRecord } from '@shell/api'
import { LOCAL_WORKSPACE } from '@shell/session/workspace'
import { storyApi } from '@library/services/story-api'
import { FAILED_TEXT } from './protection-actions'
import StoryProtectionDialog from './StoryProtectionDialog.vue'
import StoryUnlockDialog from './StoryUnlockDialog.vue'
import StoryExportEncryptionDialog from './StoryExportEncryptionDialog.vue'

vi.setConfig({ testTimeout: 30_000 })

const vuetify = createVuetify({ components })
const overlay = () => document.body.querySelector('.v-overlay__content')!
const overlayText = () => overlay().textContent?.replace(/\s+/g, ' ') ?? ''
const labels = () => [...new Set(Array.from(overlay().querySelectorAll('label')).map((label) => label.textContent?.trim()))]
const button = (text: string) =>
  Array.from(overlay().querySelectorAll<HTMLButtonElement>('button')).find((b) => b.textContent?.trim() === text)!
const settle = async () => { for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0)) }

function mountDialog(component: object, props: Record<string, unknown>) {
  return mount(component, { attachTo: document.body, global: { plugins: [vuetify] }, props: { modelValue: true, ...props } })
}

const story = (fields: Partial<FullStoryRecord> = {}) =>
  ({ id: 's1', encryption: null, segments: [], deleted: [], shared_uids: [], share_token: null, ...fields }) as unknown as FullStoryRecord

afterEach(() => {
  storyKeyRing.clear()
  document.body.innerHTML = ''
})

describe('StoryProtectionDialog', () => {
  it.each([
    { uid: LOCAL_WORKSPACE, ending: ', and stay encrypted on disk.', recovery: false },
    { uid: 'u1', ending: ' — the server (and anyone operating it) can never read them.', recovery: true },
  ])('for $uid offers recovery: $recovery', async ({ uid, ending, recovery }) => {
    const wrapper = mountDialog(StoryProtectionDialog, { story: story(), uid, offlineBlocked: false, flushPending: async () => {} })
    await nextTick()
    expect(overlayText()).toContain(`Its chapters are encrypted on your device${ending}`)
    expect(labels().includes('Allow unlocking with my account password (recovery)')).toBe(recovery)
    expect(labels().includes('Account password (to set up recovery)')).toBe(recovery)
    expect(button('Encrypt story')).toBeTruthy()
    wrapper.unmount()
  })

  it('never asks for the account password once one is remembered', async () => {
    storyKeyRing.setAccountPassword('account pw')
    const wrapper = mountDialog(StoryProtectionDialog, { story: story(), uid: 'u1', offlineBlocked: false, flushPending: async () => {} })
    await nextTick()
    expect(labels()).not.toContain('Account password (to set up recovery)')
    wrapper.unmount()
  })

  it('shows a refusal in the dialog and stays open without reporting a change', async () => {
    const events: unknown[] = []
    const wrapper = mountDialog(StoryProtectionDialog, {
      story: story(), uid: LOCAL_WORKSPACE, offlineBlocked: false, flushPending: async () => {},
      onChanged: (...args: unknown[]) => events.push(args), 'onUpdate:modelValue': (open: boolean) => events.push(open),
    })
    await nextTick()
    button('Encrypt story').click()
    await settle()
    expect(overlay().querySelector('.v-alert')?.textContent).toContain('Use at least 8 characters.')
    expect(events).toEqual([])
    wrapper.unmount()
  })

  it('lists the protected story\'s choices, with the guest\'s removal note', async () => {
    const { record } = await createStoryEncryption('correct horse', null)
    const wrapper = mountDialog(StoryProtectionDialog, {
      story: story({ encryption: record }), uid: LOCAL_WORKSPACE, offlineBlocked: false, flushPending: async () => {},
    })
    await nextTick()
    expect(labels()).toEqual(['Change the story password', 'Remove encryption (decrypt this story)', 'New story password', 'Confirm new password'])
    ;(overlay().querySelectorAll<HTMLInputElement>('input[type=radio]')[1]!).click()
    await nextTick()
    expect(overlayText()).toContain('Every chapter and comment will be rewritten as readable (compressed) text on this device.')
    expect(button('Apply')).toBeTruthy()
    wrapper.unmount()
  })
})

describe('StoryProtectionDialog failure', () => {
  it('keeps the dialog open with the failure text and tells the page the state the story was left in', async () => {
    const { record, key } = await createStoryEncryption('correct horse', null)
    storyKeyRing.set('s1', key)
    vi.spyOn(storyApi, 'fetchChapterDoc').mockRejectedValue(new Error('disk unreadable'))
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const events: unknown[] = []
    const wrapper = mountDialog(StoryProtectionDialog, {
      story: story({ encryption: record, segments: [{ id: 'c1' }] as FullStoryRecord['segments'] }),
      uid: LOCAL_WORKSPACE, offlineBlocked: false, flushPending: async () => {},
      onChanged: (...args: unknown[]) => events.push(args), 'onUpdate:modelValue': (open: boolean) => events.push(open),
    })
    await nextTick()
    ;(overlay().querySelectorAll<HTMLInputElement>('input[type=radio]')[1]!).click()
    await nextTick()
    button('Apply').click()
    await vi.waitFor(() => expect(overlay().textContent).toContain(FAILED_TEXT))
    expect(events).toEqual([[record, key]])
    expect(logged).toHaveBeenCalledWith('protection change failed:', expect.any(Error))
    wrapper.unmount()
    vi.restoreAllMocks()
  })
})

describe('StoryUnlockDialog', () => {
  it('keeps the dialog open on a wrong password, then unlocks with the right one', async () => {
    const { record } = await createStoryEncryption('correct horse', 'account pw')
    const events: string[] = []
    const wrapper = mountDialog(StoryUnlockDialog, {
      encryption: record, storyTitle: '',
      onUnlocked: () => events.push('unlocked'), 'onRepairRecovery': () => events.push('repair'),
    })
    await nextTick()
    expect(overlayText()).toContain('Unlock \u201cUntitled Story\u201d')
    const input = () => overlay().querySelector<HTMLInputElement>('input')!
    input().value = 'wrong horse'
    input().dispatchEvent(new Event('input'))
    input().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    await vi.waitFor(() => expect(overlayText()).toContain('Wrong password.'), { timeout: 10_000 })
    expect(events).toEqual([])

    button('Forgot it? Unlock with your account password').click()
    await nextTick()
    expect(labels()).toContain('Account password')
    expect(overlayText()).not.toContain('Wrong password.')
    button('Use the story password instead').click()
    await nextTick()
    input().value = 'correct horse'
    input().dispatchEvent(new Event('input'))
    button('Unlock').click()
    await vi.waitFor(() => expect(events).toEqual(['unlocked']), { timeout: 10_000 })
    wrapper.unmount()
  })
})

describe('StoryUnlockDialog recovery repair', () => {
  it('asks for the repair before reporting the unlock when the remembered account password no longer fits', async () => {
    const { record } = await createStoryEncryption('correct horse', 'old account pw')
    storyKeyRing.setAccountPassword('new account pw')
    const events: string[] = []
    const wrapper = mountDialog(StoryUnlockDialog, {
      encryption: record, storyTitle: 'Salt',
      onUnlocked: () => events.push('unlocked'), onRepairRecovery: () => events.push('repair'),
    })
    await nextTick()
    const input = overlay().querySelector<HTMLInputElement>('input')!
    input.value = 'correct horse'
    input.dispatchEvent(new Event('input'))
    button('Unlock').click()
    await vi.waitFor(() => expect(events).toEqual(['repair', 'unlocked']), { timeout: 15_000 })
    wrapper.unmount()
  })
})

describe('StoryExportEncryptionDialog', () => {
  it.each([false, true])('with plain disabled %s still offers the sealed export', async (plainDisabled) => {
    const chosen: string[] = []
    const wrapper = mountDialog(StoryExportEncryptionDialog, { plainDisabled, onChoose: (mode: string) => chosen.push(mode) })
    await nextTick()
    expect(button('Decrypted').disabled).toBe(plainDisabled)
    button('Encrypted').click()
    button('Decrypted').click()
    expect(chosen).toEqual(plainDisabled ? ['sealed'] : ['sealed', 'plain'])
    wrapper.unmount()
  })
})
