// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h } from 'vue'
import { useFocusMode, useFocusModeFlag, useImmersiveEditor, useNavDrawer } from './page-state'

let fullscreenElement: Element | null = null

function mountFocusMode() {
  let api!: ReturnType<typeof useFocusMode>
  const host = document.createElement('div')
  const app = createApp(
    defineComponent({
      setup() {
        api = useFocusMode()
        return () => h('div')
      },
    }),
  )
  app.mount(host)
  return { api, unmount: () => app.unmount() }
}

const pressEscape = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))

beforeEach(() => {
  fullscreenElement = null
  Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => fullscreenElement })
  document.exitFullscreen = vi.fn(async () => {
    fullscreenElement = null
  })
  document.documentElement.requestFullscreen = vi.fn(async () => {
    fullscreenElement = document.documentElement
  })
})

afterEach(() => {
  useFocusModeFlag().value = false
})

describe('page flags', () => {
  it('start at their defaults and are shared by every caller', () => {
    expect(useNavDrawer().value).toBeNull()
    expect(useImmersiveEditor().value).toBe(false)
    useImmersiveEditor().value = true
    expect(useImmersiveEditor().value).toBe(true)
    useImmersiveEditor().value = false
  })
})

describe('focus mode', () => {
  it('enters full screen, and Escape leaves both', async () => {
    const { api, unmount } = mountFocusMode()
    await api.enterFocus()
    expect(useFocusModeFlag().value).toBe(true)
    expect(document.documentElement.requestFullscreen).toHaveBeenCalledOnce()
    pressEscape()
    expect(useFocusModeFlag().value).toBe(false)
    expect(document.exitFullscreen).toHaveBeenCalledOnce()
    unmount()
  })

  it('stays on when the browser refuses full screen', async () => {
    document.documentElement.requestFullscreen = vi.fn().mockRejectedValue(new Error('denied'))
    const { api, unmount } = mountFocusMode()
    await api.enterFocus()
    expect(api.focusMode.value).toBe(true)
    unmount()
  })

  it('ends when the browser leaves full screen', async () => {
    const { api, unmount } = mountFocusMode()
    await api.enterFocus()
    fullscreenElement = null
    document.dispatchEvent(new Event('fullscreenchange'))
    expect(api.focusMode.value).toBe(false)
    unmount()
  })

  it('ignores Escape while off', () => {
    const { unmount } = mountFocusMode()
    pressEscape()
    expect(document.exitFullscreen).not.toHaveBeenCalled()
    unmount()
  })

  it('ends, and stops listening, when its component unmounts', async () => {
    const { api, unmount } = mountFocusMode()
    await api.enterFocus()
    unmount()
    expect(useFocusModeFlag().value).toBe(false)
    useFocusModeFlag().value = true
    pressEscape()
    expect(useFocusModeFlag().value).toBe(true)
  })
})
