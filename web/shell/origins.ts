// The web build can serve a public site and the editor from two origins; this build leaves both empty, so
// the split is off, every page is in the "single" mode and every cross link is an in-app route.
export interface OriginPair {
  site: string
  editor: string
}

export type LayoutMode = 'single' | 'editor' | 'landing'

/** The only paths that the site origin serves itself. */
export const SITE_PATHS: readonly string[] = ['/', '/download']

export const SIGNED_IN_COOKIE = 'iw-signed-in'

const ONE_YEAR_SECONDS = 31536000

export function isSplit(pair: OriginPair): boolean {
  return pair.site !== '' && pair.editor !== ''
}

/** Lower-case host with port; an origin that is not a URL has the empty host. */
export function hostOf(origin: string): string {
  try {
    return new URL(origin).host.toLowerCase()
  } catch {
    return ''
  }
}

export function layoutModeFor(pair: OriginPair, currentHost: string): LayoutMode {
  if (!isSplit(pair)) return 'single'
  const host = currentHost.toLowerCase()
  // An origin that does not parse has the empty host, which no page is on.
  const isOn = (origin: string) => host !== '' && host === hostOf(origin)
  if (isOn(pair.editor)) return 'editor'
  if (isOn(pair.site)) return 'landing'
  return 'single'
}

export function normalizeRoutePath(path: string): string {
  const cut = path.split(/[?#]/, 1)[0]!.replace(/\/+$/, '')
  return cut === '' ? '/' : cut
}

export type OriginLink = { href: string } | { to: string }

export function originLinksFor(pair: OriginPair) {
  const split = isSplit(pair)
  const link = (origin: string, path: string): OriginLink => (split ? { href: origin + path } : { to: path })
  return {
    split,
    editor: (path: string) => link(pair.editor, path),
    site: (path: string) => link(pair.site, path),
  }
}

/** Where a navigation must leave for the other origin (a full page load), or null to stay. */
export function originRedirectTarget(pair: OriginPair, currentHost: string, fullPath: string): string | null {
  if (!isSplit(pair)) return null
  const mode = layoutModeFor(pair, currentHost)
  const path = normalizeRoutePath(fullPath)
  if (mode === 'landing' && !SITE_PATHS.includes(path)) return pair.editor + fullPath
  if (mode === 'editor' && path === '/download') return pair.site + fullPath
  return null
}

/** The longest common domain of the two hosts, when it has at least two labels. */
export function sharedCookieDomain(pair: OriginPair): string | null {
  if (!isSplit(pair)) return null
  const labels = (origin: string) => hostOf(origin).replace(/:\d*$/, '').split('.').reverse()
  const site = labels(pair.site)
  const editor = labels(pair.editor)
  const common: string[] = []
  for (let i = 0; i < site.length && i < editor.length && site[i] === editor[i]; i++) common.push(site[i]!)
  return common.length >= 2 ? common.reverse().join('.') : null
}

export function signedInCookie(signedIn: boolean, domain: string | null, secure = true): string {
  const parts = [`${SIGNED_IN_COOKIE}=${signedIn ? '1' : ''}`, 'Path=/', 'SameSite=Lax']
  parts.push(signedIn ? `Max-Age=${ONE_YEAR_SECONDS}` : 'Max-Age=0')
  if (domain) parts.push(`Domain=${domain}`)
  if (secure) parts.push('Secure')
  return parts.join('; ')
}
