// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { nextTick } from 'vue'
import StoryExportDialog from './StoryExportDialog.vue'

const vuetify = createVuetify({ components })
const items = () => Array.from(document.body.querySelectorAll<HTMLElement>('.v-overlay__content .v-list-item'))

describe('StoryExportDialog', () => {
  it.each([
    ['Inkwold story (.wold)', 'wold', undefined],
    ['Word document (.docx)', 'format', 'docx'],
    ['EPUB (.epub)', 'format', 'epub'],
    ['Markdown (.md)', 'format', 'markdown'],
  ])('choosing %s closes the menu first and then reports it', async (label, event, id) => {
    const order: string[] = []
    const wrapper = mount(StoryExportDialog, {
      attachTo: document.body,
      global: { plugins: [vuetify] },
      props: {
        modelValue: true,
        'onUpdate:modelValue': (open: boolean) => { order.push(`open:${open}`) },
        onWold: () => { order.push('wold') },
        onFormat: (exporter: { id: string }) => { order.push(`format:${exporter.id}`) },
      },
    })
    await nextTick()
    expect(items().map((item) => item.querySelector('.v-list-item-title')?.textContent)).toEqual([
      'Inkwold story (.wold)', 'Word document (.docx)', 'EPUB (.epub)', 'Markdown (.md)',
    ])
    items().find((item) => item.textContent?.includes(label))!.click()
    expect(order).toEqual(['open:false', event === 'wold' ? 'wold' : `format:${id}`])
    wrapper.unmount()
  })
})
