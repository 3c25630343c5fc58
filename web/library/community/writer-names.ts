// Display names of writers by uid, for notification lines, the share dialog and comment cards. Each uid is
// asked for once per page: a name, or the fallback for a missing profile or a failed fetch, is kept until reload.
import { fetchProfile } from '@shell/api'

export const UNKNOWN_WRITER = 'Unknown writer'

const cache = new Map<string, Promise<string>>()

async function fetchName(uid: string): Promise<string> {
  try {
    const name = (await fetchProfile(uid))?.display_name
    return typeof name === 'string' && name !== '' ? name : UNKNOWN_WRITER
  } catch {
    return UNKNOWN_WRITER
  }
}

/** A name for every distinct non-empty uid of the list; never fails. */
export async function resolveWriterNames(uids: readonly string[]): Promise<Record<string, string>> {
  const distinct = [...new Set(uids.filter((uid) => typeof uid === 'string' && uid !== ''))]
  for (const uid of distinct) {
    if (!cache.has(uid)) cache.set(uid, fetchName(uid))
  }
  const names = await Promise.all(distinct.map((uid) => cache.get(uid)!))
  return Object.fromEntries(distinct.map((uid, index) => [uid, names[index]!]))
}
