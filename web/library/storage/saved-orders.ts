// What each manifest held when this connection last saved or read its chapter. The next save of the same chapter
// compares its new order with this copy instead of reading every entry back. The copy holds only while the
// manifest's save counter and the connection's count of changed rows are what they were at that save or read: any
// other write to the file in between voids it, and the save reads the entries as before.

import type { StoryDbDriver } from './driver'
import type { PositionedEntry } from './sql-lists'

/** A manifest's save counter with the connection's change count (SQLite's total_changes()) at the same moment. */
export interface ManifestState {
  counter: number
  changes: number
}

export class SavedOrders {
  private readonly saved = new Map<string, ManifestState & { entries: readonly PositionedEntry[] }>()

  /** The entries remembered for the manifest when nothing has written since; else undefined. */
  entries(manifestId: string, { counter, changes }: ManifestState): readonly PositionedEntry[] | undefined {
    const copy = this.saved.get(manifestId)
    return copy && copy.counter === counter && copy.changes === changes ? copy.entries : undefined
  }

  remember(manifestId: string, state: ManifestState, entries: readonly PositionedEntry[]): void {
    this.saved.set(manifestId, { ...state, entries })
  }
}

/** Rows changed through this connection since it opened. */
export async function changeCount(driver: StoryDbDriver): Promise<number> {
  const [row] = await driver.all<{ changes: number }>('SELECT total_changes() AS changes')
  return row?.changes ?? -1
}
