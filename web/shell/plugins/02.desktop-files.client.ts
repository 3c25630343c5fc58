import { provideDesktopFiles } from '@library/services/desktop-files'
import { desktopFileService } from '@shell/desktop/files'
import { isDesktopHost } from '@shell/ipc'

// Guest stories and the draft cache reach their files through the shell's file service on the desktop.
export default defineNuxtPlugin({
  name: 'desktopFilesPlugin',
  setup() {
    if (isDesktopHost()) provideDesktopFiles(desktopFileService)
  },
})
