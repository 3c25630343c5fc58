// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { h } from 'vue'
import { VBtn } from 'vuetify/components'
import { createUiKit } from '@shell/ui-kit'
import { RailAction } from './RailAction'

// The markup the browser draws and styles, without Vue's placeholders and the kit's internal marker.
const drawn = (html: string) => html.replace(/<!--.*?-->/g, '').replace(/ data-no-activator=""/g, '').replace(/>\s+</g, '><')

describe('RailAction', () => {
  it.each([false, true])('draws the same button as the UI kit’s small text icon button (disabled: %s)', (disabled) => {
    const kit = mount(() => h(VBtn, { icon: 'mdi-arrow-up', size: 'x-small', variant: 'text', disabled, 'aria-label': 'Move chapter up' }),
      { global: { plugins: [createUiKit()] } })
    const plain = mount(() => h(RailAction, { icon: 'mdi-arrow-up', label: 'Move chapter up', disabled }),
      { global: { plugins: [createUiKit()] } })
    expect(drawn(plain.html())).toBe(drawn(kit.html()))
  })

  it('runs its click handler, and not while disabled', async () => {
    const clicks: string[] = []
    const wrapper = mount(() => [
      h(RailAction, { icon: 'mdi-arrow-up', label: 'Up', onClick: () => clicks.push('up') }),
      h(RailAction, { icon: 'mdi-arrow-down', label: 'Down', disabled: true, onClick: () => clicks.push('down') }),
    ], { global: { plugins: [createUiKit()] } })
    for (const button of wrapper.findAll('button')) await button.trigger('click')
    expect(clicks).toEqual(['up'])
  })
})
