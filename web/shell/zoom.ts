// Zoom of the manuscript sheet: 0.5 to 2 in steps of 0.1, stored as text under ZOOM_KEY by the page that owns it.
import { ref } from 'vue'

export const ZOOM_KEY = 'iw-sheet-zoom'
export const ZOOM_STEP = 0.1
export const ZOOM_MIN = 0.5
export const ZOOM_MAX = 2

/** Every preset is a multiple of ZOOM_STEP, so a chosen preset survives normalizeZoom and stays marked. */
export const ZOOM_PRESETS: readonly number[] = [0.5, 0.8, 1, 1.3, 1.5, 2]

export function normalizeZoom(value: unknown): number {
  if (value === null || value === undefined || value === '') return 1
  const zoom = Number(value)
  if (!Number.isFinite(zoom)) return 1
  const clamped = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom))
  // Rounding to twelve significant digits first keeps binary noise (1.15 * 10 = 11.4999…) from rounding down.
  return Math.round(Number((clamped * 10).toPrecision(12))) / 10
}

/** The sheet zoom of a page that shows it: restored from ZOOM_KEY, kept normalised, stored on every change. */
export function useSheetZoom() {
  const zoom = ref(normalizeZoom(readStoredZoom()))

  function set(value: number) {
    zoom.value = normalizeZoom(value)
    try {
      localStorage.setItem(ZOOM_KEY, String(zoom.value))
    } catch {
      // The zoom still applies for this visit.
    }
  }

  function step(direction: 1 | -1) {
    set(zoom.value + direction * ZOOM_STEP)
  }

  return { zoom, set, step }
}

function readStoredZoom(): string | null {
  try {
    return localStorage.getItem(ZOOM_KEY)
  } catch {
    return null
  }
}
