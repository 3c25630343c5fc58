// The account's dictionaries and their attachment to stories.
import { apiPath, userRequest, userRequestWithStatus } from './request'
import type { DictionaryChange, DictionaryRecord, SaveResult } from './records'

export async function listDictionaries(uid: string): Promise<DictionaryRecord[]> {
  return await userRequest(uid, 'dictionaries', { method: 'GET' })
}

/** Creates a dictionary; `data` and `encryption` are sent only when given. */
export async function newDictionary(
  uid: string,
  { name, data, encryption }: Omit<DictionaryChange, 'base'>,
): Promise<DictionaryRecord> {
  const body: Record<string, unknown> = { name }
  if (data !== undefined) body.data = data
  if (encryption !== undefined) body.encryption = encryption
  return await userRequest(uid, 'dictionaries', { body })
}

/** Saves a change against the dictionary's `save_counter`; an out-of-date base answers the conflict. */
export async function saveDictionary(uid: string, dictionaryId: string, change: DictionaryChange): Promise<SaveResult<{ counter: number }>> {
  const { base, name, data, encryption } = change
  const body: Record<string, unknown> = { base }
  if (name !== undefined) body.name = name
  if (data !== undefined) body.data = data
  if (encryption !== undefined) body.encryption = encryption
  const answer = await userRequestWithStatus<{ counter: number }>(uid, apiPath`dictionaries/${dictionaryId}`, [409], { body })
  if (!answer.ok) return { ok: false, conflict: (answer.body as { conflict?: unknown } | undefined)?.conflict }
  return { ok: true, counter: answer.body.counter }
}

export async function removeDictionary(uid: string, dictionaryId: string): Promise<void> {
  await userRequest(uid, apiPath`dictionaries/${dictionaryId}/delete`)
}

export async function setStoryDictionaries(uid: string, storyId: string, dictionaryIds: string[]): Promise<void> {
  await userRequest(uid, apiPath`stories/${storyId}/dictionaries`, { body: { dictionary_ids: dictionaryIds } })
}
