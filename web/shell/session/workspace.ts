// The workspace uid selects where stories live: the signed-in uid, or the guest workspace on this device.
import { isDesktopHost } from '../ipc'

export const LOCAL_WORKSPACE = 'local'

/** Browser-storage flag that enables the guest workspace in a browser; nothing in the program writes it. */
export const LOCAL_STORIES_FLAG = 'iw-local-stories'

export function localWorkspaceEnabled(): boolean {
  if (isDesktopHost()) return true
  if (typeof window === 'undefined') return false
  try {
    return window.localStorage.getItem(LOCAL_STORIES_FLAG) === '1'
  } catch {
    return false
  }
}
