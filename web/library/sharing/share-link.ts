// The address a share link carries: the reader page of the story with the token in its query `t`. Routes live
// after the "#" (hash history), so the link names the route there; a bare "/shared/…" path would only load the
// start page.
export function shareLink(origin: string, storyId: string, token: string): string {
  return `${origin}/#/shared/${encodeURIComponent(storyId)}?t=${encodeURIComponent(token)}`
}
