// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, nextTick, ref } from 'vue'
import { useZoomKeys, wheelZoomAction, zoomKeyAction } from './use-zoom-keys'

/** happy-dom's wheel events carry no modifier keys of their own. */
function ctrlWheel(deltaY: number): WheelEvent {
  const event = new WheelEvent('wheel', { deltaY, cancelable: true })
  Object.defineProperty(event, 'ctrlKey', { value: true })
  return event
}

const key = (key: string, mods: { ctrl?: boolean, meta?: boolean, alt?: boolean } = {}) =>
  ({ key, ctrlKey: !!mods.ctrl, metaKey: !!mods.meta, altKey: !!mods.alt })

describe('zoom keys', () => {
  it.each([
    { event: key('=', { ctrl: true }), action: 1 },
    { event: key('+', { ctrl: true }), action: 1 },
    { event: key('=', { meta: true }), action: 1 },
    { event: key('-', { ctrl: true }), action: -1 },
    { event: key('_', { ctrl: true }), action: -1 },
    { event: key('0', { ctrl: true }), action: 'reset' },
    { event: key('=', { ctrl: true, alt: true }), action: null },
    { event: key('='), action: null },
    { event: key('a', { ctrl: true }), action: null },
  ])('$event.key with ctrl $event.ctrlKey, meta $event.metaKey, alt $event.altKey: $action', ({ event, action }) => {
    expect(zoomKeyAction(event)).toBe(action)
  })

  it.each([
    { ctrlKey: true, deltaY: -40, action: 1 },
    { ctrlKey: true, deltaY: 40, action: -1 },
    { ctrlKey: false, deltaY: -40, action: null },
  ])('wheel with ctrl $ctrlKey and delta $deltaY: $action', ({ ctrlKey, deltaY, action }) => {
    expect(wheelZoomAction({ ctrlKey, deltaY })).toBe(action)
  })

  it('listens while mounted only, and takes the keys and wheel from the browser', async () => {
    const step = vi.fn()
    const set = vi.fn()
    const target = ref<HTMLElement | null>(null)
    const wrapper = mount(defineComponent({
      setup() {
        useZoomKeys({ step, set, wheelTarget: target })
        return () => h('div', { ref: target })
      },
    }), { attachTo: document.body })
    await nextTick()

    const press = new KeyboardEvent('keydown', { key: '=', ctrlKey: true, cancelable: true })
    window.dispatchEvent(press)
    window.dispatchEvent(new KeyboardEvent('keydown', { key: '0', metaKey: true, cancelable: true }))
    const wheel = ctrlWheel(30)
    target.value!.dispatchEvent(wheel)
    expect(step.mock.calls).toEqual([[1], [-1]])
    expect(set.mock.calls).toEqual([[1]])
    expect(press.defaultPrevented).toBe(true)
    expect(wheel.defaultPrevented).toBe(true)

    const element = target.value!
    wrapper.unmount()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: '-', ctrlKey: true }))
    element.dispatchEvent(ctrlWheel(-30))
    expect(step).toHaveBeenCalledTimes(2)
  })
})
