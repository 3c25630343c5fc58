// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import CommentsPanel from './CommentsPanel.vue'
import type { OpenedComment } from './comment-display'

const vuetify = createVuetify({ components })

// The first mount compiles the UI kit's components; on a busy machine that alone can outlast the default.
vi.setConfig({ testTimeout: 20_000 })

const comment = (id: string, fields: Partial<OpenedComment> = {}): OpenedComment => ({
  id, segment_id: 'ch', body: `Body ${id}`, quote: '', author_uid: 'me', created_at: 1, resolved: false, replies: [], ...fields,
})

function panel(props: Partial<InstanceType<typeof CommentsPanel>['$props']>) {
  return mount(CommentsPanel, { global: { plugins: [vuetify] }, props: { comments: [], activeId: null, selfUid: 'me', ...props } })
}

const card = (wrapper: ReturnType<typeof panel>, id: string) => wrapper.find(`[data-comment-card="${id}"]`)

describe('CommentsPanel', () => {
  it('lists unresolved comments first, newest first in each group', () => {
    const wrapper = panel({
      comments: [
        comment('old-open', { created_at: 1 }), comment('new-resolved', { created_at: 9, resolved: true }),
        comment('new-open', { created_at: 5 }), comment('old-resolved', { created_at: 2, resolved: true }),
      ],
    })
    expect(wrapper.findAll('[data-comment-card]').map((entry) => entry.attributes('data-comment-card')))
      .toEqual(['new-open', 'old-open', 'new-resolved', 'old-resolved'])
    expect(card(wrapper, 'new-resolved').classes()).toContain('comments-panel__card--resolved')
  })

  it('shows the quote in curly quotes, the body, and writers as "You", their name, or their uid', () => {
    const wrapper = panel({
      comments: [comment('a', {
        quote: 'the harbour', body: 'Line one\nLine two', author_uid: 'bo',
        replies: [{ author_uid: 'me', body: 'Agreed', created_at: 2 }, { author_uid: 'ghost', body: 'Boo', created_at: 3 }],
      })],
      names: { bo: 'Bo Reader' },
      activeId: 'a',
    })
    expect(wrapper.find('.comments-panel__quote').text()).toBe('“the harbour”')
    expect(wrapper.find('.comments-panel__body').element.textContent).toBe('Line one\nLine two')
    expect(wrapper.find('.comments-panel__author').text()).toBe('Bo Reader')
    expect(wrapper.findAll('.comments-panel__reply').map((reply) => reply.text())).toEqual(['You: Agreed', 'ghost: Boo'])
    expect(card(wrapper, 'a').classes()).toContain('comments-panel__card--active')
  })

  it('shows the empty hint without comments', () => {
    expect(panel({ comments: [] }).find('.comments-panel__empty').text())
      .toBe('Select text in the editor, then use the toolbar’s comment button, to annotate this chapter.')
    expect(panel({ comments: [], emptyHint: 'Leave a note.' }).find('.comments-panel__empty').text()).toBe('Leave a note.')
  })

  it('sends a trimmed reply on Enter, never a blank one, and clears only that card\'s field', async () => {
    const wrapper = panel({ comments: [comment('a'), comment('b', { created_at: 0 })] })
    const [first, second] = wrapper.findAll('input')
    await second!.setValue('kept draft')
    await first!.setValue('   ')
    await first!.trigger('keydown', { key: 'Enter' })
    await first!.setValue('  Quite right.  ')
    await first!.trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('reply')).toEqual([['a', 'Quite right.']])
    expect([(first!.element as HTMLInputElement).value, (second!.element as HTMLInputElement).value]).toEqual(['', 'kept draft'])
    expect(wrapper.emitted('select')).toBeUndefined()
  })

  it('selects on a card click, resolves to the opposite state and deletes, without selecting from the action row', async () => {
    const wrapper = panel({ comments: [comment('a', { resolved: true })] })
    await card(wrapper, 'a').trigger('click')
    const buttons = card(wrapper, 'a').findAll('.comments-panel__actions button')
    expect(buttons.map((button) => button.text() || button.attributes('aria-label'))).toEqual(['Resolved', 'Delete comment'])
    for (const button of buttons) await button.trigger('click')
    expect(wrapper.emitted('select')).toEqual([['a']])
    expect(wrapper.emitted('resolve')).toEqual([['a', false]])
    expect(wrapper.emitted('remove')).toEqual([['a']])
  })

  it('offers neither resolve nor delete where the reader may not', () => {
    const wrapper = panel({ comments: [comment('a')], canResolve: false, canRemove: false })
    expect(card(wrapper, 'a').findAll('.comments-panel__actions button')).toHaveLength(0)
  })
})
