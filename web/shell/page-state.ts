// Page-wide values shared by the layouts and the writing page: one value per key and page, in memory only,
// reachable from anywhere (also outside a component's set-up, e.g. after an await).
import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue'

const values = new Map<string, Ref<unknown>>()

function pageState<T>(key: string, initial: T): Ref<T> {
  if (!values.has(key)) values.set(key, ref(initial))
  return values.get(key) as Ref<T>
}

/** Whether the navigation drawer is open; null until the layout or the author decides. */
export function useNavDrawer(): Ref<boolean | null> {
  return pageState<boolean | null>('nav-drawer', null)
}

/** True exactly while the writing page is mounted. */
export function useImmersiveEditor(): Ref<boolean> {
  return pageState('immersive-editor', false)
}

export function useFocusModeFlag(): Ref<boolean> {
  return pageState('focus-mode', false)
}

/** Raised by one after every batch of notification dismissals, so the bell menu reloads. */
export function useNotificationsSignal(): Ref<number> {
  return pageState('notifications-signal', 0)
}

/**
 * Focus mode with full screen where the browser grants it. Must be used inside a component: its mounting and
 * unmounting start and end the listeners, and unmounting ends focus mode.
 */
export function useFocusMode() {
  const focusMode = useFocusModeFlag()

  async function enterFocus() {
    focusMode.value = true
    try {
      await document.documentElement.requestFullscreen?.()
    } catch {
      // Refused full screen still leaves focus mode on.
    }
  }

  async function exitFocus() {
    focusMode.value = false
    if (!document.fullscreenElement) return
    try {
      await document.exitFullscreen()
    } catch {
      // Already leaving full screen.
    }
  }

  function onKeydown(event: KeyboardEvent) {
    if (event.key === 'Escape' && focusMode.value) void exitFocus()
  }

  function onFullscreenChange() {
    if (!document.fullscreenElement && focusMode.value) focusMode.value = false
  }

  onMounted(() => {
    document.addEventListener('keydown', onKeydown)
    document.addEventListener('fullscreenchange', onFullscreenChange)
  })

  onBeforeUnmount(() => {
    document.removeEventListener('keydown', onKeydown)
    document.removeEventListener('fullscreenchange', onFullscreenChange)
    focusMode.value = false
  })

  return { focusMode, enterFocus, exitFocus }
}
