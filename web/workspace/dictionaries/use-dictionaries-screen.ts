// The account's dictionaries outside any story: listed and opened with whatever keys this page holds, attached to and
// detached from books (with key wraps for protected ones), created, renamed, deleted and pruned word by word. Saves
// run one at a time; a conflict asks the author to reload instead of retrying.
import { computed, ref, shallowRef, type Ref } from 'vue'
import { isSealed, storyKeyRing, type DictionaryData, type DictionaryRecord } from '@library/model'
import { useMyStories } from '@library/drafts/use-my-stories'
import { failureText } from '@library/import/failure-text'
import { storyApi } from '@library/services/story-api'
import type { StoryRecord } from '@shell/api'
import { useUserState } from '@shell/session/user-state'
import { useWorkspace } from '@shell/session/use-workspace'
import {
  addDictionaryStoryWrap, openDictionaryData, removeDictionaryStoryWrap, sealDictionaryData, unwrapDictionaryKeyForStory,
  unwrapDictionaryKeyWithPassword, type DictionaryEncryption,
} from './dictionary-keys'

const SAVE_FAILED = 'That didn\'t save — try again'
const CHANGED_ELSEWHERE = 'The dictionary changed elsewhere — reload and retry'
const KEYS_MISSING = 'Unlock the book and dictionary first'
const DICTIONARY_LOCKED = 'This dictionary is locked — sign in again'
const BOOK_LOCKED = 'Open and unlock this book first'

const LOCKED = Symbol('locked')

const encryptionOf = (record: DictionaryRecord) => (record.encryption ?? null) as DictionaryEncryption | null

export function useDictionariesScreen() {
  const user = useUserState()
  const workspace = useWorkspace()
  const myStories = useMyStories()

  const dictionaries = ref<DictionaryRecord[]>([]) as Ref<DictionaryRecord[]>
  const datas = shallowRef<ReadonlyMap<string, DictionaryData>>(new Map())
  /** Dictionary id → its key, or null for plain data. */
  const keyCache = new Map<string, CryptoKey | null>()
  const loading = ref(false)
  const busy = ref(false)
  const error = ref<string | null>(null)

  const guest = computed(() => workspace.isGuest.value)
  const stories = computed(() => myStories.stories.value)

  function putData(id: string, data: DictionaryData): void {
    datas.value = new Map(datas.value).set(id, data)
  }

  async function keyFor(record: DictionaryRecord): Promise<CryptoKey | null | typeof LOCKED> {
    if (!isSealed(record.data)) return null
    const cached = keyCache.get(record.id)
    if (cached) return cached
    const encryption = encryptionOf(record)
    if (!encryption) return LOCKED
    for (const storyId of Object.keys(encryption.wrapped_stories ?? {})) {
      const storyKey = storyKeyRing.get(storyId)
      if (!storyKey) continue
      try {
        return await unwrapDictionaryKeyForStory(encryption, storyId, storyKey)
      } catch {
        // Another book's key may still open it.
      }
    }
    const password = storyKeyRing.getAccountPassword()
    if (!password) return LOCKED
    try {
      return await unwrapDictionaryKeyWithPassword(encryption, password)
    } catch {
      return LOCKED
    }
  }

  async function load(): Promise<void> {
    myStories.refresh().catch((failure: unknown) => console.warn('story list unavailable', failure))
    const uid = workspace.uid.value
    if (!user.hasUser || !uid || guest.value) return
    loading.value = true
    try {
      const records = await storyApi.listDictionaries(uid)
      const opened = new Map<string, DictionaryData>()
      for (const record of records) {
        const key = await keyFor(record)
        if (key === LOCKED) continue
        keyCache.set(record.id, key)
        try {
          opened.set(record.id, await openDictionaryData(record.data, key))
        } catch (failure) {
          console.warn(`dictionary ${record.id}: unreadable`, failure)
        }
      }
      dictionaries.value = records
      datas.value = opened
    } catch (failure) {
      console.warn('dictionaries unavailable', failure)
      dictionaries.value = []
    } finally {
      loading.value = false
    }
  }

  const isEncrypted = (record: DictionaryRecord) => encryptionOf(record) !== null

  function booksOf(record: DictionaryRecord): StoryRecord[] {
    return stories.value.filter((story) => story.dictionary_ids?.includes(record.id))
  }

  /** The books whose protection matches the dictionary's: encrypted ones serve protected books only. */
  function attachableBooks(record: DictionaryRecord): StoryRecord[] {
    return stories.value.filter((story) => (story.encryption !== null && story.encryption !== undefined) === isEncrypted(record))
  }

  function disabledReason(record: DictionaryRecord, story: StoryRecord): string | null {
    if (story.dictionary_ids?.includes(record.id) || !isEncrypted(record)) return null
    if (!storyKeyRing.get(story.id)) return BOOK_LOCKED
    return keyCache.get(record.id) ? null : DICTIONARY_LOCKED
  }

  /** Runs one save; while it runs, further actions are ignored. */
  async function save(action: (uid: string) => Promise<void>): Promise<void> {
    const uid = workspace.uid.value
    if (busy.value || !uid) return
    busy.value = true
    try {
      await action(uid)
    } catch (failure) {
      error.value = failureText(failure, SAVE_FAILED)
    } finally {
      busy.value = false
    }
  }

  async function saveRecord(uid: string, record: DictionaryRecord, change: Parameters<typeof storyApi.saveDictionary>[2]) {
    const result = await storyApi.saveDictionary(uid, record.id, change)
    if (!result.ok) throw new Error(CHANGED_ELSEWHERE)
    record.save_counter = result.counter
  }

  function setBook(record: DictionaryRecord, story: StoryRecord, attach: boolean): Promise<void> {
    return save(async (uid) => {
      const encryption = encryptionOf(record)
      if (encryption) {
        let changed: DictionaryEncryption
        if (attach) {
          const key = keyCache.get(record.id)
          const storyKey = storyKeyRing.get(story.id)
          if (!key || !storyKey) throw new Error(KEYS_MISSING)
          changed = await addDictionaryStoryWrap(encryption, key, story.id, storyKey)
        } else {
          changed = removeDictionaryStoryWrap(encryption, story.id)
        }
        await saveRecord(uid, record, { base: record.save_counter, encryption: { ...changed } })
        record.encryption = { ...changed }
      }
      const current = story.dictionary_ids ?? []
      const ids = attach ? [...current, record.id] : current.filter((id) => id !== record.id)
      await storyApi.setStoryDictionaries(uid, story.id, ids)
      myStories.applyStoryPatch(story.id, { dictionary_ids: ids })
    })
  }

  function create(name: string): Promise<void> {
    return save(async (uid) => {
      const record = await storyApi.newDictionary(uid, { name })
      if (!record) return
      keyCache.set(record.id, null)
      dictionaries.value = [...dictionaries.value, record]
      putData(record.id, { entries: [], dismissed: [] })
    })
  }

  function rename(record: DictionaryRecord, name: string): Promise<void> {
    const trimmed = name.trim()
    if (trimmed === '' || trimmed === record.name) return Promise.resolve()
    return save(async (uid) => {
      await saveRecord(uid, record, { base: record.save_counter, name: trimmed })
      record.name = trimmed
    })
  }

  function remove(record: DictionaryRecord): Promise<void> {
    return save(async (uid) => {
      await storyApi.removeDictionary(uid, record.id)
      dictionaries.value = dictionaries.value.filter((entry) => entry.id !== record.id)
      // Only the page's copies: a story's lookup skips ids that name no dictionary.
      for (const story of booksOf(record)) {
        myStories.applyStoryPatch(story.id, { dictionary_ids: story.dictionary_ids!.filter((id) => id !== record.id) })
      }
    })
  }

  function removeWord(record: DictionaryRecord, word: string): Promise<void> {
    const data = datas.value.get(record.id)
    if (!data) return Promise.resolve()
    return save(async (uid) => {
      const lower = word.toLowerCase()
      const next = { entries: data.entries.filter((entry) => entry.word.toLowerCase() !== lower), dismissed: data.dismissed }
      const stored = await sealDictionaryData(next, keyCache.get(record.id) ?? null)
      await saveRecord(uid, record, { base: record.save_counter, data: stored })
      record.data = stored
      putData(record.id, next)
    })
  }

  return {
    dictionaries, datas, loading, busy, error, guest, load, isEncrypted, booksOf, attachableBooks, disabledReason,
    setBook, create, rename, remove, removeWord,
  }
}
