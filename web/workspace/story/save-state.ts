// The save state of the writing page and the chip that shows it.

export type SaveState = 'idle' | 'saving' | 'saved' | 'error' | 'offline'

export interface SaveChip {
  icon: string
  text: string
  color: string | undefined
}

const CHIPS: Record<Exclude<SaveState, 'idle'>, SaveChip> = {
  saving: { icon: 'mdi-sync', text: 'Saving…', color: undefined },
  saved: { icon: 'mdi-check', text: 'Saved', color: 'success' },
  error: { icon: 'mdi-alert', text: 'Save failed', color: 'error' },
  offline: { icon: 'mdi-cloud-off-outline', text: 'Offline — saved locally', color: 'warning' },
}

/** The chip for a save state; none before the first save. */
export function saveStateChip(state: SaveState): SaveChip | null {
  return state === 'idle' ? null : CHIPS[state]
}
