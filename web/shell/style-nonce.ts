// The host's content security policy allows only style elements that carry the nonce of the page it served
// (WebKit then ignores 'unsafe-inline'). The served page's own style element holds that nonce; it is read
// once, before the boot ring (and its style element) goes away, and put on every style element we create.

let cachedNonce = ''

export function styleNonce(): string {
  if (!cachedNonce && typeof document !== 'undefined') {
    const served = document.querySelector<HTMLStyleElement>('style[nonce]')
    // Browsers hide the attribute once the element is in the page; the property keeps the value.
    cachedNonce = served?.nonce || served?.getAttribute('nonce') || ''
  }
  return cachedNonce
}

/** The style element with this id, created (with the nonce) when missing. */
export function ensureStyleElement(id: string): HTMLStyleElement {
  const existing = document.getElementById(id)
  if (existing instanceof HTMLStyleElement) return existing
  const style = document.createElement('style')
  style.id = id
  const nonce = styleNonce()
  if (nonce) style.setAttribute('nonce', nonce)
  return style
}
