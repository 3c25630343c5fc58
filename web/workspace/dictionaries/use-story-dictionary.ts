// The open story's dictionaries: loaded and unlocked once per page, fed to the spelling engine as one word feed, and
// changed with optimistic saves that re-apply the change to the latest stored data when another window saved first.
import { computed, ref, shallowRef, type Ref } from 'vue'
import {
  LOCAL_DICTIONARY_ID, dictionaryWordFeed, isSealed, storyKeyRing,
  type DictionaryData, type DictionaryEntry, type DictionaryRecord, type WordFeed,
} from '@library/model'
import { storyApi } from '@library/services/story-api'
import { LOCAL_WORKSPACE } from '@shell/session/workspace'
import {
  createDictionaryEncryption, openDictionaryData, sealDictionaryData, unwrapDictionaryKeyForStory,
  unwrapDictionaryKeyWithPassword, type DictionaryEncryption,
} from './dictionary-keys'

/** What the composable needs of the open story. */
export interface DictionaryStory {
  id: string
  title: string
  encryption: unknown
  dictionary_ids?: string[]
}

export interface StoryDictionaryOptions {
  uid: () => string | null
  story: () => DictionaryStory | null
  /** The story's new list after a dictionary was attached to it. */
  onDictionaryIds: (ids: string[]) => void
}

export type DictionaryChangeFn = (data: DictionaryData) => DictionaryData

const NO_STORY = 'No story open'
const UNLOCK_TO_ADD = 'Unlock this story before adding to its dictionary'
const SIGN_IN_AGAIN = 'Sign in again to create a dictionary for a protected story'
const UNLOCK_TO_CHANGE = 'Unlock this story before changing its dictionary'
const DICTIONARY_LOCKED = 'Dictionary is locked'
const DISAPPEARED = 'Dictionary disappeared during save'
const KEPT_CONFLICTING = 'Dictionary save kept conflicting — try again'

const SAVE_ATTEMPTS = 3
const DEFAULT_NAME = 'Story dictionary'
const NAME_SUFFIX = ' dictionary'
/** Longest dictionary name the stores accept. */
const MAX_NAME = 100

const LOCKED = Symbol('locked')
type KeyAnswer = CryptoKey | null | typeof LOCKED

const emptyData = (): DictionaryData => ({ entries: [], dismissed: [] })

/** The name of a story's first dictionary; a long title is shortened so the name stays within the stores' limit. */
export function firstDictionaryName(title: string): string {
  const trimmed = title.trim()
  if (trimmed === '') return DEFAULT_NAME
  return `${trimmed.slice(0, MAX_NAME - NAME_SUFFIX.length).trimEnd()}${NAME_SUFFIX}`
}

export function useStoryDictionary(options: StoryDictionaryOptions) {
  const loaded = ref(false)
  const dictionaries = ref<DictionaryRecord[]>([]) as Ref<DictionaryRecord[]>
  const datas = shallowRef<ReadonlyMap<string, DictionaryData>>(new Map())
  /** Dictionary id → its key, or null for data that needs none; kept for the page's life. */
  const keyCache = new Map<string, CryptoKey | null>()
  let creating: Promise<DictionaryRecord> | null = null

  const wordFeed = computed<WordFeed>(() =>
    dictionaryWordFeed(dictionaries.value.flatMap((record) => datas.value.get(record.id) ?? [])))
  const dismissed = computed(() => new Set([...datas.value.values()].flatMap((data) => data.dismissed)))

  const isGuest = (uid: string) => uid === LOCAL_WORKSPACE

  function openStory(): { uid: string, story: DictionaryStory } {
    const uid = options.uid()
    const story = options.story()
    if (!uid || !story) throw new Error(NO_STORY)
    return { uid, story }
  }

  function putData(id: string, data: DictionaryData): void {
    datas.value = new Map(datas.value).set(id, data)
  }

  async function dictionaryKeyFor(record: DictionaryRecord): Promise<KeyAnswer> {
    if (!isSealed(record.data)) return null
    const cached = keyCache.get(record.id)
    if (cached) return cached
    const uid = options.uid()
    const story = options.story()
    if (!uid || !story) return LOCKED
    const storyKey = storyKeyRing.get(story.id)
    if (isGuest(uid)) return storyKey ?? LOCKED
    const encryption = record.encryption as DictionaryEncryption | null | undefined
    if (!encryption) return LOCKED
    try {
      // A failed story unwrap does not go on to the password: the wrap is there, so the key ring is wrong.
      if (storyKey && encryption.wrapped_stories?.[story.id]) return await unwrapDictionaryKeyForStory(encryption, story.id, storyKey)
      const password = storyKeyRing.getAccountPassword()
      if (password) return await unwrapDictionaryKeyWithPassword(encryption, password)
    } catch (error) {
      console.warn(`dictionary ${record.id}: unlock failed`, error)
    }
    return LOCKED
  }

  async function refresh(): Promise<void> {
    const uid = options.uid()
    const story = options.story()
    if (!uid || !story) return
    let records: DictionaryRecord[]
    try {
      records = await storyApi.storyDictionaries(uid, story)
    } catch (error) {
      console.warn('dictionaries: load failed', error)
      return
    }
    const opened = new Map<string, DictionaryData>()
    for (const record of records) {
      const key = await dictionaryKeyFor(record)
      if (key === LOCKED) continue
      keyCache.set(record.id, key)
      try {
        opened.set(record.id, await openDictionaryData(record.data, key))
      } catch (error) {
        console.warn(`dictionary ${record.id}: unreadable`, error)
      }
    }
    dictionaries.value = records
    datas.value = opened
    loaded.value = true
  }

  async function createFirstDictionary(uid: string, story: DictionaryStory): Promise<DictionaryRecord> {
    const name = firstDictionaryName(story.title)
    let record: DictionaryRecord | null
    if (isGuest(uid)) {
      record = await storyApi.newDictionary(uid, { name }, story.id)
    } else if (story.encryption) {
      const storyKey = storyKeyRing.get(story.id)
      if (!storyKey) throw new Error(UNLOCK_TO_ADD)
      const password = storyKeyRing.getAccountPassword()
      if (!password) throw new Error(SIGN_IN_AGAIN)
      const { record: encryption, key } = await createDictionaryEncryption(password, new Map([[story.id, storyKey]]))
      const data = await sealDictionaryData(emptyData(), key)
      record = await storyApi.newDictionary(uid, { name, data, encryption: { ...encryption } })
      if (record) keyCache.set(record.id, key)
    } else {
      record = await storyApi.newDictionary(uid, { name })
    }
    if (!record) throw new Error('newDictionary answered no dictionary')
    if (!isGuest(uid)) {
      const ids = [...(story.dictionary_ids ?? []), record.id]
      await storyApi.setStoryDictionaries(uid, story.id, ids)
      options.onDictionaryIds(ids)
    }
    dictionaries.value = [...dictionaries.value, record]
    putData(record.id, emptyData())
    return dictionaries.value.at(-1)!
  }

  /** The dictionary new words go to; the story's first one is made on demand, once even when asked twice at once. */
  async function ensureDictionary(): Promise<DictionaryRecord> {
    const { uid, story } = openStory()
    const first = dictionaries.value[0]
    if (first) return first
    creating ??= createFirstDictionary(uid, story).finally(() => { creating = null })
    return creating
  }

  /** The stored record again, unlocked and opened: the base and data a retried change starts from. */
  async function reread(uid: string, story: DictionaryStory, id: string): Promise<{ base: number, current: DictionaryData }> {
    const fresh = (await storyApi.storyDictionaries(uid, story)).find((record) => record.id === id)
    if (!fresh) throw new Error(DISAPPEARED)
    const key = await dictionaryKeyFor(fresh)
    if (key === LOCKED) throw new Error(DICTIONARY_LOCKED)
    keyCache.set(id, key)
    return { base: fresh.save_counter, current: await openDictionaryData(fresh.data, key) }
  }

  function keyForSave(uid: string, story: DictionaryStory, record: DictionaryRecord): CryptoKey | null {
    if (isGuest(uid)) {
      if (!story.encryption) return null
      const storyKey = storyKeyRing.get(story.id)
      if (!storyKey) throw new Error(UNLOCK_TO_CHANGE)
      return storyKey
    }
    const key = keyCache.get(record.id) ?? null
    // Never write an encrypted dictionary back in the clear.
    if (!key && (isSealed(record.data) || record.encryption)) throw new Error(DICTIONARY_LOCKED)
    return key
  }

  async function applyDictionaryChange(record: DictionaryRecord, change: DictionaryChangeFn): Promise<void> {
    const { uid, story } = openStory()
    // A locked guest story refuses before anything is read; an account dictionary may still open on the fresh read.
    if (isGuest(uid)) keyForSave(uid, story, record)
    let base = record.save_counter
    let current = datas.value.get(record.id)
    if (!current) ({ base, current } = await reread(uid, story, record.id))
    for (let attempt = 1; ; attempt++) {
      const next = change(current)
      const stored = await sealDictionaryData(next, keyForSave(uid, story, record))
      const result = isGuest(uid)
        ? await storyApi.saveDictionary(uid, LOCAL_DICTIONARY_ID, { base, data: stored }, story.id)
        : await storyApi.saveDictionary(uid, record.id, { base, data: stored })
      if (result.ok) {
        record.save_counter = result.counter
        record.data = stored
        putData(record.id, next)
        return
      }
      if (attempt === SAVE_ATTEMPTS) throw new Error(KEPT_CONFLICTING)
      ;({ base, current } = await reread(uid, story, record.id))
    }
  }

  async function addEntry(entry: DictionaryEntry, dictionaryId?: string | null): Promise<void> {
    const target = (dictionaryId && dictionaries.value.find((record) => record.id === dictionaryId)) || await ensureDictionary()
    const lower = entry.word.toLowerCase()
    await applyDictionaryChange(target, (data) => ({
      entries: [...data.entries.filter((kept) => kept.word.toLowerCase() !== lower), entry],
      dismissed: data.dismissed.filter((word) => word !== lower),
    }))
  }

  async function removeEntry(dictionaryId: string, word: string): Promise<void> {
    const target = dictionaries.value.find((record) => record.id === dictionaryId)
    if (!target) return
    const lower = word.toLowerCase()
    await applyDictionaryChange(target, (data) => ({
      entries: data.entries.filter((kept) => kept.word.toLowerCase() !== lower),
      dismissed: data.dismissed,
    }))
  }

  async function dismissWords(words: string[]): Promise<void> {
    if (words.length === 0) return
    const target = await ensureDictionary()
    await applyDictionaryChange(target, (data) => ({
      entries: data.entries,
      dismissed: [...new Set([...data.dismissed, ...words.map((word) => word.toLowerCase())])],
    }))
  }

  return { loaded, dictionaries, datas, wordFeed, dismissed, refresh, ensureDictionary, addEntry, removeEntry, dismissWords }
}

export type StoryDictionary = ReturnType<typeof useStoryDictionary>
