// The shell's path and scoped file services, as the story services and the draft cache reach them on the
// desktop. Tests put their own in their place.

import { desktopFileService, type DesktopFiles } from '@shell/desktop/files'

let replacement: DesktopFiles | null = null

export function provideDesktopFiles(files: DesktopFiles): void {
  replacement = files
}

export function desktopFiles(): DesktopFiles {
  return replacement ?? desktopFileService
}
