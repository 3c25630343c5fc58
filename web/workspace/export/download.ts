// Hands a finished file to the author. In a browser it is an ordinary download; under the desktop host the same
// download opens the native save dialog, starting in the Downloads folder with this name, and the host reports
// where the file went.

/** Long enough for the download (and, on the desktop, the author's choice in the save dialog) to read the blob. */
const REVOKE_AFTER_MS = 10 * 60_000

export function downloadBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob)
  const link = document.createElement('a')
  link.href = url
  link.download = name
  link.style.display = 'none'
  document.body.append(link)
  link.click()
  link.remove()
  setTimeout(() => URL.revokeObjectURL(url), REVOKE_AFTER_MS)
}

/** How a download ended under the desktop host: where the file went, or that it failed. */
export type DesktopDownload = { path: string } | { failed: true }

/** The window event by which the desktop host reports a finished download of the page. */
export const DESKTOP_DOWNLOAD_EVENT = 'inkwold-download'

/**
 * Calls `listener` for every download the desktop host finishes; a browser, which shows its downloads itself, never
 * does. Answers the function that stops listening.
 */
export function onDesktopDownload(listener: (download: DesktopDownload) => void): () => void {
  const handle = (event: Event) => listener((event as CustomEvent<DesktopDownload>).detail)
  window.addEventListener(DESKTOP_DOWNLOAD_EVENT, handle)
  return () => window.removeEventListener(DESKTOP_DOWNLOAD_EVENT, handle)
}
