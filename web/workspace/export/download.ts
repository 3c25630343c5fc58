// Hands a finished file to the author. In a browser it is an ordinary download; under the desktop host the same
// download opens the native save dialog, starting in the Downloads folder with this name.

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
