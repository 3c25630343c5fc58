// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { useUserState } from '@shell/session/user-state'
import { feedbackErrorText } from './feedback-text'

const api = vi.hoisted(() => ({
  sendFeedback: vi.fn(),
  listFeedback: vi.fn(),
  fetchFeedback: vi.fn(),
  commentFeedback: vi.fn(),
  fetchProfile: vi.fn(),
  fetchAccount: vi.fn(),
}))
const host = vi.hoisted(() => ({ desktop: false }))
vi.mock('@shell/api', () => api)
vi.mock('@shell/ipc', () => ({ isDesktopHost: () => host.desktop }))
vi.mock('@shell/desktop', () => ({ desktopAppVersion: async () => '0.2.1' }))

const { default: FeedbackPage } = await import('./FeedbackPage.vue')

const vuetify = createVuetify({ components })
const refusal = (statusCode: number) => Object.assign(new Error('refused'), { statusCode })

function signIn() {
  Object.assign(useUserState(), { uid: 'u1' })
}

async function mountPage() {
  const wrapper = mount(FeedbackPage, {
    props: { webVersion: '0.2.1' },
    attachTo: document.body,
    global: { plugins: [vuetify], stubs: { RouterLink: true } },
  })
  await flushPromises()
  return wrapper
}

const button = (wrapper: Awaited<ReturnType<typeof mountPage>>, label: string) =>
  wrapper.findAll('button').find((b) => b.text() === label)!

beforeEach(() => {
  setActivePinia(createPinia())
  host.desktop = false
  for (const call of Object.values(api)) call.mockReset()
  api.listFeedback.mockResolvedValue({ reports: [] })
})
afterEach(() => {
  document.body.innerHTML = ''
})

describe('feedbackErrorText', () => {
  it.each([
    [{ statusCode: 429 }, 'You\'ve reached today\'s feedback limit — please try again tomorrow.'],
    [{ status: 409 }, 'This conversation is closed.'],
    [{ statusCode: 502 }, 'Feedback is temporarily unavailable. Please try again later.'],
    [{ statusCode: 503 }, 'Feedback is temporarily unavailable. Please try again later.'],
    [{ statusCode: 500 }, 'fallback'],
    [new TypeError('Failed to fetch'), 'fallback'],
    [null, 'fallback'],
  ])('%o reads %s', (error, text) => {
    expect(feedbackErrorText(error, 'fallback')).toBe(text)
  })
})

describe('the feedback page', () => {
  it('signed out, only invites to sign in and calls nothing', async () => {
    const wrapper = await mountPage()
    expect(wrapper.text()).toContain('Sign in to send feedback and see your reports.')
    expect(wrapper.text()).not.toContain('Your reports')
    expect(api.listFeedback).not.toHaveBeenCalled()
  })

  it('loads the list when a user signs in while the page is open', async () => {
    api.listFeedback.mockResolvedValue({ reports: [{ key: 'IW-1', title: 'Crash on save', status: 'in_progress' }] })
    const wrapper = await mountPage()
    signIn()
    await flushPromises()
    expect(api.listFeedback).toHaveBeenCalledTimes(1)
    expect(wrapper.text()).toContain('Crash on save')
    expect(wrapper.text()).toContain('In progress')
  })

  it('keeps the send button disabled while the title is only spaces', async () => {
    signIn()
    const wrapper = await mountPage()
    await wrapper.find('input').setValue('   ')
    await wrapper.find('textarea').setValue('Details here')
    expect(button(wrapper, 'Send Feedback').attributes('disabled')).toBeDefined()
  })

  it.each([
    { desktop: false, version: 'web 0.2.1' },
    { desktop: true, version: 'desktop 0.2.1' },
  ])('sends trimmed fields with the version "$version", empties the form and reloads the list', async ({ desktop, version }) => {
    host.desktop = desktop
    signIn()
    api.sendFeedback.mockResolvedValue({ key: 'IW-7' })
    const wrapper = await mountPage()
    await wrapper.find('input').setValue('  Page jumps  ')
    await wrapper.find('textarea').setValue(' When I type fast \n')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(Object.entries(api.sendFeedback.mock.calls[0]![0])).toEqual([
      ['type', 'bug'], ['title', 'Page jumps'], ['body', 'When I type fast'], ['appVersion', version], ['platform', expect.any(String)],
    ])
    expect(wrapper.text()).toContain('Thanks — your report is in as IW-7.')
    expect((wrapper.find('input').element as HTMLInputElement).value).toBe('')
    expect(api.listFeedback).toHaveBeenCalledTimes(2)
  })

  it('shows the daily limit and keeps what was typed', async () => {
    signIn()
    api.sendFeedback.mockRejectedValue(refusal(429))
    const wrapper = await mountPage()
    await wrapper.find('input').setValue('Title')
    await wrapper.find('textarea').setValue('Body')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(wrapper.text()).toContain('You\'ve reached today\'s feedback limit — please try again tomorrow.')
    expect((wrapper.find('input').element as HTMLInputElement).value).toBe('Title')
  })

  it('caps the title at 150 characters and the details at 5,000', async () => {
    signIn()
    const wrapper = await mountPage()
    expect(wrapper.find('input').attributes('maxlength')).toBe('150')
    expect(wrapper.find('textarea').attributes('maxlength')).toBe('5000')
  })
})

describe('a report\'s conversation', () => {
  async function openReport(detail: Record<string, unknown>) {
    signIn()
    api.listFeedback.mockResolvedValue({ reports: [{ key: 'IW-2', title: 'A report', status: detail.status }] })
    api.fetchFeedback.mockResolvedValue({ key: 'IW-2', title: 'A report', body: 'Line one\nLine two', comments: [], ...detail })
    const wrapper = await mountPage()
    await wrapper.find('.v-expansion-panel-title').trigger('click')
    await flushPromises()
    return wrapper
  }

  it('names the duplicated report and offers no reply once closed', async () => {
    const wrapper = await openReport({ status: 'duplicate', duplicate_of: { key: 'IW-1', title: 'Crash on save' } })
    expect(wrapper.text()).toContain('Duplicate of IW-1: Crash on save')
    expect(wrapper.text()).toContain('This conversation is closed.')
    expect(wrapper.findAll('textarea')).toHaveLength(1)
  })

  it('shows the makers\' and the user\'s comments, and a reply refused as closed keeps the reply', async () => {
    const wrapper = await openReport({
      status: 'open',
      comments: [{ id: 'c1', author: 'inkwold', body: 'Thanks!' }, { id: 'c2', author: 'you', body: 'More detail' }],
    })
    expect(wrapper.text()).toMatch(/Inkwold\s*Thanks!/)
    expect(wrapper.text()).toMatch(/You\s*More detail/)
    api.commentFeedback.mockRejectedValue(refusal(409))
    const reply = wrapper.findAll('textarea')[1]!
    await reply.setValue('Still happening')
    await button(wrapper, 'Reply').trigger('click')
    await flushPromises()
    expect(wrapper.text()).toContain('This conversation is closed.')
    expect((reply.element as HTMLTextAreaElement).value).toBe('Still happening')
  })
})
