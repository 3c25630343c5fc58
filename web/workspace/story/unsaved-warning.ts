// The browser's own question before a tab with unsaved text is closed or reloaded ("Leave site?").

/** Asks before the page is left while `unsaved()` holds; the returned function stops asking. */
export function warnBeforeLeaving(unsaved: () => boolean): () => void {
  const onBeforeUnload = (event: BeforeUnloadEvent) => {
    if (!unsaved()) return
    event.preventDefault()
    // Older engines ask only when a return value is set.
    event.returnValue = ''
  }
  window.addEventListener('beforeunload', onBeforeUnload)
  return () => window.removeEventListener('beforeunload', onBeforeUnload)
}
