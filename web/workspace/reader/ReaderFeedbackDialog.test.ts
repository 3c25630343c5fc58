// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { defineComponent, h, nextTick, reactive } from 'vue'
import { bodyText, buttonsLabelled, mountWithApp, unmountAll } from '@library/community/testing'
import ReaderFeedbackDialog from './ReaderFeedbackDialog.vue'

// Mounting the UI kit is slow on a machine busy with the whole suite.
vi.setConfig({ testTimeout: 20_000 })

afterEach(unmountAll)

async function openDialog(quote: string) {
  const state = reactive({ open: true, sending: false, error: null as string | null, sent: [] as string[] })
  await mountWithApp(defineComponent(() => () => h(ReaderFeedbackDialog, {
    modelValue: state.open, quote, sending: state.sending, error: state.error,
    'onUpdate:modelValue': (value: boolean) => { state.open = value },
    onSend: (text: string) => state.sent.push(text),
  })))
  return state
}

async function type(text: string) {
  const area = document.querySelector('textarea')!
  area.value = text
  area.dispatchEvent(new Event('input'))
  await nextTick()
}

describe('reader feedback dialog', () => {
  it.each([
    ['the fog', 'Comment on selection', '“the fog”'],
    ['', 'Note on this chapter', null],
  ])('with quote %j is titled %s', async (quote, title, shown) => {
    await openDialog(quote)
    expect(bodyText()).toContain(title)
    expect(document.querySelector('.reader-feedback__quote')?.textContent ?? null).toBe(shown)
  })

  it('sends only text that is not blank, shows an error, and starts empty when reopened', async () => {
    const state = await openDialog('')
    const send = () => buttonsLabelled('Send')[0]!
    await type('   ')
    expect(send().disabled).toBe(true)
    await type('Too slow here.')
    send().click()
    expect(state.sent).toEqual(['Too slow here.'])

    state.error = "Couldn't send the comment — try again."
    await nextTick()
    expect(bodyText()).toContain("Couldn't send the comment — try again.")

    state.open = false
    await flushPromises()
    state.open = true
    await flushPromises()
    expect(document.querySelector('textarea')!.value).toBe('')
  })
})
