// The hook the desktop shell calls before it closes the window or the app ends, so the latest text is stored first.

declare global {
  interface Window {
    /** Resolves once the open chapter's latest text is stored; rejects when it could not be stored. */
    __inkwoldBeforeClose?: () => Promise<void>
  }
}

/** Installs the page's hook; the returned function removes it again (if still the page's). */
export function registerBeforeClose(hook: () => Promise<void>): () => void {
  window.__inkwoldBeforeClose = hook
  return () => {
    if (window.__inkwoldBeforeClose === hook) delete window.__inkwoldBeforeClose
  }
}
