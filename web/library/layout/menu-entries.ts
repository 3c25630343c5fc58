// The entries of the avatar menu of the application bar, as data: where each leads, and which show here.
import type { OriginLink } from '@shell/origins'

export type MenuEntry =
  | { kind: 'link', title: string, icon: string, link: OriginLink }
  | { kind: 'divider' }
  | { kind: 'log-out', title: string, icon: string }

/**
 * The signed-in user's menu. `siteLink` turns a path of the public site into a link (another origin when the
 * site is served apart). The desktop app has no public site to point at.
 */
export function avatarMenuEntries(uid: string, desktop: boolean, siteLink: (path: string) => OriginLink): MenuEntry[] {
  const user = `/${encodeURIComponent(uid)}`
  const route = (title: string, icon: string, to: string): MenuEntry => ({ kind: 'link', title, icon, link: { to } })
  return [
    route('Profile', 'mdi-account-box-outline', `${user}/profile`),
    route('My Stories', 'mdi-book-open-page-variant-outline', '/stories'),
    route('Shared with Me', 'mdi-book-account-outline', '/shared'),
    route('Friends', 'mdi-account-group-outline', `${user}/friends`),
    route('Find Friends', 'mdi-account-search-outline', '/find-friends'),
    route('Feedback', 'mdi-message-alert-outline', '/feedback'),
    ...(desktop ? [] : [{ kind: 'link', title: 'About Inkwold', icon: 'mdi-information-outline', link: siteLink('/') } as const]),
    { kind: 'divider' },
    { kind: 'log-out', title: 'Log Out', icon: 'mdi-exit-to-app' },
  ]
}
