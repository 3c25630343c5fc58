// What each manifest held when this connection last saved or read its chapter. The next save of the same chapter
// compares its new order with this copy instead of reading every entry back. The copy holds only while the
// manifest's save counter and the connection's count of changed rows are what they were at that save or read: any
// other write to the file in between voids it, and the save reads the entries as before.

import type { Row, SqlParam, StoryDbDriver } from './driver'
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

/**
 * The driver a save writes through: it adds up the rows its writes change, so the save knows the connection's change
 * count at its end without asking SQLite once more. A save sends only INSERT, UPDATE and DELETE through `run`. A
 * change it cannot see (a write sent through `all`) leaves the sum short, which voids the copy: never a stale copy
 * taken for the stored entries.
 */
export class ChangeTally implements StoryDbDriver {
  changed = 0

  constructor(private readonly inner: StoryDbDriver) {}

  async run(sql: string, params?: readonly SqlParam[]): Promise<number> {
    const rows = await this.inner.run(sql, params)
    this.changed += rows
    return rows
  }

  all<T extends object = Row>(sql: string, params?: readonly SqlParam[]): Promise<T[]> {
    return this.inner.all<T>(sql, params)
  }

  transaction<T>(fn: () => Promise<T>): Promise<T> {
    return this.inner.transaction(fn)
  }

  vacuum(): Promise<void> {
    return this.inner.vacuum()
  }
}
