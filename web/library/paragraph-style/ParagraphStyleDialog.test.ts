// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { defineComponent, h, nextTick, ref } from 'vue'
import type { ParagraphStyle } from '@library/model'
import ParagraphStyleDialog from './ParagraphStyleDialog.vue'

const vuetify = createVuetify({ components })

let mounted: VueWrapper[] = []
function mountWithKit(component: unknown) {
  const wrapper = mount(component as ReturnType<typeof defineComponent>, { attachTo: document.body, global: { plugins: [vuetify] } })
  mounted.push(wrapper)
  return wrapper
}

afterEach(() => {
  for (const wrapper of mounted) wrapper.unmount()
  mounted = []
  document.body.innerHTML = ''
})

describe('ParagraphStyleDialog', () => {
  const saved: ParagraphStyle = { indent: 'normal', line_spacing: 'double', paragraph_spacing: 'none', align: 'left' }

  function dialog() {
    const open = ref(true)
    const emitted: ParagraphStyle[] = []
    mountWithKit(defineComponent(() => () => h(ParagraphStyleDialog, {
      modelValue: open.value, style: saved,
      'onUpdate:modelValue': (value: boolean) => { open.value = value },
      onSave: (style: ParagraphStyle) => { emitted.push(style) },
    })))
    return { open, emitted }
  }

  const chips = () => Array.from(document.body.querySelectorAll<HTMLElement>('.v-overlay__content .v-chip'))
  const chip = (label: string) => chips().find((entry) => entry.textContent?.trim() === label)!
  const button = (label: string) => Array.from(document.body.querySelectorAll<HTMLButtonElement>('.v-overlay__content button'))
    .find((entry) => entry.textContent?.trim() === label)!
  const preview = () => document.body.querySelector<HTMLElement>('.paragraph-style__preview p')!

  it('marks the preset the style matches and previews it; a preset click changes the working copy only', async () => {
    const { emitted } = dialog()
    await nextTick()
    expect(chip('Manuscript').classList).toContain('v-chip--variant-flat')
    expect(chip('Book').classList).toContain('v-chip--variant-outlined')
    expect(preview().style.lineHeight).toBe('2.4')

    chip('Block').click()
    await nextTick()
    expect(chip('Block').classList).toContain('v-chip--variant-flat')
    expect(preview().style.textIndent).toMatch(/^0(px)?$/)
    expect(preview().style.marginBottom).toBe('1em')
    button('Save').click()
    expect(emitted).toEqual([{ indent: 'none', line_spacing: 'single', paragraph_spacing: 'full', align: 'left' }])
  })

  it('reopening after "Cancel" shows the saved style again', async () => {
    const { open, emitted } = dialog()
    await nextTick()
    chip('Book').click()
    await nextTick()
    button('Cancel').click()
    await nextTick()
    expect(open.value).toBe(false)
    open.value = true
    await nextTick()
    await nextTick()
    expect(chip('Manuscript').classList).toContain('v-chip--variant-flat')
    button('Save').click()
    expect(emitted).toEqual([saved])
  })
})
