// What the proofreading hints need from the browser: the shortcut modifier's name and whether the legend has
// already opened by itself in this browser profile.

const LEGEND_SEEN_KEY = 'iw-proof-legend-seen'

type FlagStorage = Pick<Storage, 'getItem' | 'setItem'>

/** "⌘" on Apple platforms, where the editor's Mod key is Command; "Ctrl" everywhere else. */
export function shortcutModifierLabel(): string {
  const platform = typeof navigator === 'undefined' ? '' : navigator.platform ?? ''
  return /Mac|iPhone|iPad|iPod/.test(platform) ? '⌘' : 'Ctrl'
}

function browserStorage(): FlagStorage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage
  } catch {
    return null
  }
}

export function hasSeenProofLegend(storage: FlagStorage | null = browserStorage()): boolean {
  try {
    return storage?.getItem(LEGEND_SEEN_KEY) === '1'
  } catch {
    return false
  }
}

export function markProofLegendSeen(storage: FlagStorage | null = browserStorage()): void {
  try {
    storage?.setItem(LEGEND_SEEN_KEY, '1')
  } catch {
    // A storage that refuses only means the legend may open by itself once more.
  }
}
