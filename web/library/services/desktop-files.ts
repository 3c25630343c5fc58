// The one place the story services and the draft cache get the shell's path and scoped file services on the
// desktop. The shell's client registers itself here at start-up; both users share it.

import type { DesktopFiles } from '../storage/host-story-backend'

let registered: DesktopFiles | null = null

export function provideDesktopFiles(files: DesktopFiles): void {
  registered = files
}

export function desktopFiles(): DesktopFiles {
  if (!registered) throw new Error('The desktop file service is not available')
  return registered
}
