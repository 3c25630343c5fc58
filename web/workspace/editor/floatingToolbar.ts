// Where the floating toolbar goes, and whether it is docked instead: plain geometry and one storage key.

export interface ToolbarAnchor {
  /** Centre of the toolbar, relative to the editor wrap. */
  left: number
  /** The selection edge it hangs from, relative to the editor wrap. */
  top: number
  /** Drawn under the selection, because above it would leave the wrap. */
  below: boolean
}

interface Rect { left: number, top: number, bottom: number, width?: number }

/** Closer to the wrap's top than this, the toolbar goes under the selection. */
const BELOW_THRESHOLD_PX = 72
/** Half the widest toolbar, so it is never centred too close to the wrap's edge. */
const MAX_HALF_WIDTH_PX = 220

/**
 * The anchor for a selection whose start and end have the given screen coordinates, in a wrap with the given box:
 * centred over the two edges (kept inside the wrap) and above the selection's start, or under its end when the start
 * is near the wrap's top.
 */
export function toolbarAnchor(start: Rect, end: Rect, wrap: Required<Rect>): ToolbarAnchor {
  const half = Math.min(wrap.width / 2, MAX_HALF_WIDTH_PX)
  const middle = (start.left + end.left) / 2 - wrap.left
  const left = Math.min(Math.max(middle, half), wrap.width - half)
  const below = start.top - wrap.top < BELOW_THRESHOLD_PX
  return { left, top: below ? end.bottom - wrap.top : start.top - wrap.top, below }
}

export const TOOLBAR_MODE_KEY = 'iw-toolbar-mode'

/** Docked unless "float" is stored; storage that cannot be read leaves it docked. */
export function readToolbarDocked(): boolean {
  try {
    return globalThis.localStorage?.getItem(TOOLBAR_MODE_KEY) !== 'float'
  } catch {
    return true
  }
}

/** Stores the mode; a failure only means the next editor starts docked. */
export function writeToolbarDocked(docked: boolean): void {
  try {
    globalThis.localStorage?.setItem(TOOLBAR_MODE_KEY, docked ? 'dock' : 'float')
  } catch {
    // The mode still applies to this editor.
  }
}
