// Whether the chapter rail is open, remembered in browser storage; open unless "closed" is stored.

export const CHAPTER_RAIL_KEY = 'iw-chapter-rail'

export function readRailOpen(storage: Pick<Storage, 'getItem'> | undefined = globalThis.localStorage): boolean {
  try {
    return storage?.getItem(CHAPTER_RAIL_KEY) !== 'closed'
  } catch {
    return true
  }
}

export function writeRailOpen(open: boolean, storage: Pick<Storage, 'setItem'> | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(CHAPTER_RAIL_KEY, open ? 'open' : 'closed')
  } catch {
    // Storage refused (private mode, quota): the rail still follows the author for this page.
  }
}
