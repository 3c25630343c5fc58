// The details dialog's fact rows and the facts object they save as.

import type { SegmentMeta } from '@library/model'

export interface FactRow {
  key: string
  value: string
}

/** One row per stored fact in stored order, or one empty row when there is none. */
export function factRows(meta: SegmentMeta | null | undefined): FactRow[] {
  const rows = Object.entries(meta ?? {}).map(([key, value]) => ({ key, value }))
  return rows.length > 0 ? rows : [{ key: '', value: '' }]
}

/** The rows with both a name and a value, trimmed; a later row with the same name wins. */
export function factsFromRows(rows: readonly FactRow[]): SegmentMeta {
  // A Map, so that a name such as "__proto__" stays an ordinary fact.
  const facts = new Map<string, string>()
  for (const row of rows) {
    const key = row.key.trim()
    const value = row.value.trim()
    if (key !== '' && value !== '') facts.set(key, value)
  }
  return Object.fromEntries(facts)
}
