// Lists of ids and entries travel as one JSON parameter, read back with json_each: always bound, never
// spliced into the SQL, and one statement whatever the length.

/** A manifest or cut entry: a block at the revision it shows. */
export interface ManifestEntry {
  block_id: string
  rev_no: number
}

/** An entry with its place in the manifest. */
export interface PositionedEntry extends ManifestEntry {
  position: number
}

/** The rows of an `idList` parameter. */
export const IDS = 'SELECT value FROM json_each(?)'

/** The rows of an `entryList` parameter: block_id, rev_no and position (the list index). */
export const ENTRIES = `SELECT json_extract(value, '$[0]') AS block_id, json_extract(value, '$[1]') AS rev_no,
  CAST(key AS INTEGER) AS position FROM json_each(?)`

export const idList = (ids: Iterable<string>) => JSON.stringify([...ids])
export const entryList = (entries: readonly ManifestEntry[]) => JSON.stringify(entries.map((e) => [e.block_id, e.rev_no]))

/** JSON text of a value, NULL for undefined. */
export const jsonOrNull = (value: unknown) => (value === undefined ? null : JSON.stringify(value))
