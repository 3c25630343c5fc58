// Zoom of the manuscript sheet from the keyboard (Ctrl or Cmd with =, +, -, _ or 0, anywhere in the window) and
// from Ctrl+wheel over the editor. Both replace the browser's own zoom of the whole page.
import { onBeforeUnmount, onMounted, watch, type Ref } from 'vue'

export type ZoomAction = 1 | -1 | 'reset'

type ZoomKey = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>

/** What a key press does to the zoom; null when it is not a zoom key. "+" is Shift+"=" on most layouts. */
export function zoomKeyAction(event: ZoomKey): ZoomAction | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null
  if (event.key === '=' || event.key === '+') return 1
  if (event.key === '-' || event.key === '_') return -1
  if (event.key === '0') return 'reset'
  return null
}

/** One step in when the wheel moves up, out when down; null without Ctrl (Cmd+wheel stays a scroll). */
export function wheelZoomAction(event: Pick<WheelEvent, 'ctrlKey' | 'deltaY'>): 1 | -1 | null {
  if (!event.ctrlKey) return null
  return event.deltaY < 0 ? 1 : -1
}

export function useZoomKeys(options: { step: (direction: 1 | -1) => void, set: (zoom: number) => void, wheelTarget: Ref<HTMLElement | null> }) {
  function onKeydown(event: KeyboardEvent) {
    const action = zoomKeyAction(event)
    if (action === null) return
    event.preventDefault()
    if (action === 'reset') options.set(1)
    else options.step(action)
  }

  function onWheel(event: WheelEvent) {
    const action = wheelZoomAction(event)
    if (action === null) return
    event.preventDefault()
    options.step(action)
  }

  // The editor body appears once the story has loaded, so the wheel listener follows the element.
  watch(options.wheelTarget, (element, previous) => {
    previous?.removeEventListener('wheel', onWheel)
    element?.addEventListener('wheel', onWheel, { passive: false })
  })

  onMounted(() => window.addEventListener('keydown', onKeydown))
  onBeforeUnmount(() => {
    window.removeEventListener('keydown', onKeydown)
    options.wheelTarget.value?.removeEventListener('wheel', onWheel)
  })
}
