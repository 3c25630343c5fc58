// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { defineComponent, h, nextTick, ref } from 'vue'
import BaseDialog from './BaseDialog.vue'
import ConfirmDialog from './ConfirmDialog.vue'

const vuetify = createVuetify({ components })

function mountWithKit(component: ReturnType<typeof defineComponent>) {
  return mount(component, { attachTo: document.body, global: { plugins: [vuetify] } })
}

const overlayText = () => document.body.querySelector('.v-overlay__content')?.textContent ?? ''
const buttons = () => Array.from(document.body.querySelectorAll<HTMLButtonElement>('.v-overlay__content button'))
const button = (label: string) => buttons().find((b) => b.textContent?.trim() === label)!

function pressEscape() {
  document.body.querySelector('.v-overlay__content')!
    .dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
}

describe('BaseDialog', () => {
  it.each([
    { persistent: false, closes: true },
    { persistent: true, closes: false },
  ])('Escape with persistent $persistent closes: $closes', async ({ persistent, closes }) => {
    const open = ref(true)
    const wrapper = mountWithKit(defineComponent(() => () => h(BaseDialog, {
      modelValue: open.value, title: 'Rename', persistent, 'onUpdate:modelValue': (v: boolean) => { open.value = v },
    }, { default: () => 'Body text', actions: () => 'Action row' })))
    await nextTick()
    expect(overlayText()).toContain('Rename')
    expect(overlayText()).toContain('Body text')
    expect(overlayText()).toContain('Action row')
    pressEscape()
    await nextTick()
    expect(open.value).toBe(!closes)
    wrapper.unmount()
  })
})

describe('ConfirmDialog', () => {
  it('emits confirm without closing, also while busy, and Cancel closes', async () => {
    const open = ref(true)
    const loading = ref(false)
    let confirms = 0
    const wrapper = mountWithKit(defineComponent(() => () => h(ConfirmDialog, {
      modelValue: open.value, title: 'Delete story?', confirmLabel: 'Delete', loading: loading.value,
      'onUpdate:modelValue': (v: boolean) => { open.value = v },
      onConfirm: () => { confirms++ },
    }, { default: () => 'This cannot be undone.' })))
    await nextTick()
    expect(overlayText()).toContain('This cannot be undone.')
    expect(buttons().map((b) => b.textContent?.trim())).toEqual(['Cancel', 'Delete'])

    button('Delete').click()
    loading.value = true
    await nextTick()
    button('Delete').click()
    expect(confirms).toBe(2)
    expect(open.value).toBe(true)

    button('Cancel').click()
    await nextTick()
    expect(open.value).toBe(false)
    wrapper.unmount()
  })
})
