// The address a share link carries: the reader page of the story with the token in its query `t`. Routes live
// after the "#" (hash history), so the link names the route there; a bare "/shared/…" path would only load the
// start page.
import { webOrigin } from '@shell/api-base'
import { isDesktopHost } from '@shell/ipc'

/**
 * Where share links point: the page's own origin in a browser. The desktop app's own origin is internal to it and
 * would open nowhere else, so there links name the maker's web origin, where readers open the web app.
 */
export function shareLinkOrigin(): string {
  return isDesktopHost() && webOrigin() !== '' ? webOrigin() : window.location.origin
}

export function shareLink(origin: string, storyId: string, token: string): string {
  return `${origin}/#/shared/${encodeURIComponent(storyId)}?t=${encodeURIComponent(token)}`
}
