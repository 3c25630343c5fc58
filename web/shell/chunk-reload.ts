// A page module that fails to load (a new build replaced the old files, a dropped connection) is retried once
// by reloading the whole app at the target route; a second failure within 10 s shows the error page instead of
// reloading for ever. The routes live after the "#", so the reload keeps the page address and changes the hash.

const RELOAD_KEY = 'iw-chunk-reload'
const RELOAD_WINDOW_MS = 10_000

interface ReloadMark {
  path: string
  expires: number
}

function readMark(): ReloadMark | null {
  try {
    return JSON.parse(sessionStorage.getItem(RELOAD_KEY) ?? 'null') as ReloadMark | null
  } catch {
    return null
  }
}

/** Reloads the app at `fullPath` unless that was already done in the last 10 s; true when it reloads. */
export function reloadAppAt(fullPath: string, now = Date.now()): boolean {
  const last = readMark()
  if (last && last.path === fullPath && last.expires > now) return false
  try {
    sessionStorage.setItem(RELOAD_KEY, JSON.stringify({ path: fullPath, expires: now + RELOAD_WINDOW_MS }))
  } catch {
    // Without the mark a second failure reloads once more; it cannot loop faster than the page loads.
  }
  // Changing only the hash would not reload, so the address is replaced first and then reloaded.
  window.history.replaceState(null, '', `${window.location.pathname}${window.location.search}#${fullPath}`)
  window.location.reload()
  return true
}
