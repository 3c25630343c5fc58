// Once the app has mounted under the host: close the splash window (showing the main one), then look for
// an update without holding anything up.
import { invoke, isDesktopHost } from '../ipc'
import { useDesktopUpdater } from './update'

export async function runDesktopStartup(): Promise<void> {
  if (!isDesktopHost()) return
  try {
    await invoke('close_splashscreen')
  } catch {
    // The splash may already be gone (the host's watchdog closes it after 20 s); the main window shows either way.
  }
  void useDesktopUpdater().checkForUpdate()
}
