import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { generateStoryKey, isSealed, storyKeyRing, type DictionaryEntry } from '@library/model'
import { applyProtection } from '@library/protection'
import { storyApi } from '@library/services/story-api'
import type { FullStoryRecord } from '@shell/api'
import { createDictionaryEncryption, openDictionaryData, sealDictionaryData } from './dictionary-keys'
import { signIn, startDictionaryServices, type TestSession } from './testing/services'
import { firstDictionaryName, useStoryDictionary, type DictionaryStory } from './use-story-dictionary'

vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 })

const session = vi.hoisted(() => ({ user: null }) as TestSession)
vi.mock('@shell/session/firebase', () => ({ getClientAuth: () => ({ currentUser: session.user }) }))

const PROTECTION = { mode: 'password' } as never
const entry = (word: string, category?: number): DictionaryEntry =>
  ({ word, pos: 'name', forms: [], generated: true, ...(category ? { category } : {}) })

let standin: Awaited<ReturnType<typeof startDictionaryServices>>
beforeAll(async () => { standin = await startDictionaryServices() })
afterAll(async () => {
  vi.unstubAllGlobals()
  await standin.close()
})
beforeEach(() => {
  session.user = null
  storyKeyRing.clear()
})

/** A composable over a story whose snapshot the test may change, as the story page does. */
function dictionaryFor(uid: string, snapshot: DictionaryStory) {
  const story = { ...snapshot }
  const idLists: string[][] = []
  const dictionary = useStoryDictionary({
    uid: () => uid,
    story: () => story,
    onDictionaryIds: (ids) => {
      idLists.push(ids)
      story.dictionary_ids = ids
    },
  })
  return { dictionary, story, idLists }
}

const storedRecord = async (uid: string, story: DictionaryStory, id: string) =>
  (await storyApi.storyDictionaries(uid, story)).find((record) => record.id === id)!

describe('first dictionary names', () => {
  it.each([
    ['Ashes', 'Ashes dictionary'],
    ['', 'Story dictionary'],
    ['   ', 'Story dictionary'],
    ['x'.repeat(120), `${'x'.repeat(89)} dictionary`],
  ])('%j gives %j', (title, name) => {
    expect(firstDictionaryName(title)).toBe(name)
    expect(name.length).toBeLessThanOrEqual(100)
  })
})

describe('useStoryDictionary in the guest workspace', () => {
  it('creates the story file\'s dictionary with the first word and feeds its words', async () => {
    const story = await storyApi.createStory('local', 'Ashes')
    const { dictionary } = dictionaryFor('local', story)
    await dictionary.refresh()
    expect(dictionary.loaded.value).toBe(true)
    expect(dictionary.wordFeed.value).toEqual({ words: [], categories: [] })

    await dictionary.addEntry({ word: 'Quorrin', pos: 'name', forms: ['Quorrins'], generated: true, category: 19 })
    expect(dictionary.wordFeed.value).toEqual({ words: ['Quorrin', 'Quorrins'], categories: [19, 19] })
    const stored = await storedRecord('local', story, 'local')
    expect(stored).toMatchObject({ name: 'Ashes dictionary', save_counter: 2 })
    expect((stored.data as { entries: DictionaryEntry[] }).entries.map((kept) => kept.word)).toEqual(['Quorrin'])
  })

  it('replaces a word added again in other case, takes added words out of the dismissed list, and dismisses once', async () => {
    const story = await storyApi.createStory('local', '')
    const { dictionary } = dictionaryFor('local', story)
    await dictionary.refresh()
    await dictionary.dismissWords(['Foo', 'drumlin'])
    await dictionary.dismissWords(['foo'])
    await dictionary.dismissWords([])
    expect([...dictionary.dismissed.value]).toEqual(['foo', 'drumlin'])

    await dictionary.addEntry(entry('Elf'))
    await dictionary.addEntry(entry('Orc'))
    await dictionary.addEntry(entry('ELF', 6))
    await dictionary.addEntry(entry('Drumlin'))
    expect(dictionary.wordFeed.value).toEqual({ words: ['Orc', 'ELF', 'Drumlin'], categories: [0, 6, 0] })
    expect([...dictionary.dismissed.value]).toEqual(['foo'])

    await dictionary.removeEntry('local', 'elf')
    await dictionary.removeEntry('no-such-dictionary', 'Orc')
    expect(dictionary.wordFeed.value.words).toEqual(['Orc', 'Drumlin'])
    const fresh = dictionaryFor('local', story).dictionary
    await fresh.refresh()
    expect(fresh.dictionaries.value[0]).toMatchObject({ name: 'Story dictionary', save_counter: 8 })
    expect(fresh.wordFeed.value.words).toEqual(['Orc', 'Drumlin'])
  })

  it('makes one dictionary when two words are added at once, and keeps both', async () => {
    const story = await storyApi.createStory('local', 'Twice')
    const { dictionary } = dictionaryFor('local', story)
    await dictionary.refresh()
    await Promise.all([dictionary.addEntry(entry('Alpha')), dictionary.addEntry(entry('Beta'))])
    expect(dictionary.dictionaries.value).toHaveLength(1)
    expect(dictionary.wordFeed.value.words.sort()).toEqual(['Alpha', 'Beta'])
  })

  it('seals a protected story\'s dictionary with the story key and refuses changes without it', async () => {
    const story = await storyApi.createStory('local', 'Vault')
    await storyApi.saveEncryption('local', story.id, PROTECTION)
    const protectedStory = { ...story, encryption: PROTECTION }
    storyKeyRing.set(story.id, await generateStoryKey())
    const { dictionary } = dictionaryFor('local', protectedStory)
    await dictionary.refresh()
    await dictionary.addEntry(entry('Quorrin'))
    const stored = await storedRecord('local', protectedStory, 'local')
    expect(isSealed(stored.data) && stored.data.cipher).toBe('aes-256-gcm')

    storyKeyRing.delete(story.id)
    const later = dictionaryFor('local', protectedStory).dictionary
    await later.refresh()
    expect(later.dictionaries.value).toHaveLength(1)
    expect(later.datas.value.size).toBe(0)
    await expect(later.addEntry(entry('Other'))).rejects.toThrow('Unlock this story before changing its dictionary')
    expect((await storedRecord('local', protectedStory, 'local')).save_counter).toBe(stored.save_counter)
  })

  it('follows the story\'s protection both ways, so its words survive a reload after protecting and after removing', async () => {
    const created = await storyApi.createStory('local', 'Tides')
    await dictionaryFor('local', created).dictionary.addEntry(entry('Quorrin'))
    const protect = (story: FullStoryRecord, action: 'enable' | 'remove') => applyProtection({
      action, story, uid: 'local', password: 'correct horse', confirm: 'correct horse', accountPassword: '',
      wantRecovery: false, offlineBlocked: false, flushPending: async () => {},
    })
    /** The page after a reload: the key ring holds only what the writer unlocked again. */
    const reloaded = async (key: CryptoKey | null) => {
      storyKeyRing.clear()
      const story = await storyApi.fetchStory('local', created.id)
      if (key) storyKeyRing.set(story.id, key)
      const { dictionary } = dictionaryFor('local', story)
      await dictionary.refresh()
      return { story, words: dictionary.wordFeed.value.words, data: (await storedRecord('local', story, 'local')).data }
    }

    const enabled = await protect(await storyApi.fetchStory('local', created.id), 'enable')
    if (enabled.kind !== 'done') throw new Error(`protect failed: ${JSON.stringify(enabled)}`)
    const locked = await reloaded(null)
    expect(isSealed(locked.data) && locked.data.cipher).toBe('aes-256-gcm')
    expect(locked.words).toEqual([])
    const unlocked = await reloaded(enabled.key)
    expect(unlocked.words).toEqual(['Quorrin'])

    expect((await protect(unlocked.story, 'remove')).kind).toBe('done')
    const plain = await reloaded(null)
    expect(isSealed(plain.data)).toBe(false)
    expect(plain.words).toEqual(['Quorrin'])
  })

  it('lists an unreadable dictionary without data and leaves it alone when the list cannot be fetched', async () => {
    const story = await storyApi.createStory('local', 'Broken')
    await storyApi.newDictionary('local', { name: 'Names' }, story.id)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const fetch = vi.spyOn(storyApi, 'storyDictionaries')
    try {
      fetch.mockResolvedValueOnce([{ id: 'local', name: 'Names', data: { entries: 'no' }, save_counter: 1 } as never])
      const { dictionary } = dictionaryFor('local', story)
      await dictionary.refresh()
      expect(dictionary.dictionaries.value).toHaveLength(1)
      expect(dictionary.datas.value.size).toBe(0)
      expect(warn).toHaveBeenCalledWith('dictionary local: unreadable', expect.any(Error))

      fetch.mockRejectedValueOnce(new Error('offline'))
      await dictionary.refresh()
      expect(dictionary.dictionaries.value).toHaveLength(1)
    } finally {
      fetch.mockRestore()
      warn.mockRestore()
    }
  })
})

describe('useStoryDictionary for an account', () => {
  let accounts = 0
  async function accountStory(title = 'Ashes') {
    const uid = `writer-${++accounts}`
    signIn(session, uid)
    return { uid, story: await storyApi.createStory(uid, title) }
  }

  it('feeds the words of every attached dictionary, the earlier one deciding a shared word', async () => {
    const { uid, story } = await accountStory()
    const people = await storyApi.newDictionary(uid, { name: 'People', data: { entries: [entry('Elf', 19)], dismissed: ['zzt'] } })
    const beasts = await storyApi.newDictionary(uid, { name: 'Beasts', data: { entries: [entry('elf', 6), entry('Grue', 6)], dismissed: [] } })
    const { dictionary } = dictionaryFor(uid, { ...story, dictionary_ids: [people!.id, 'gone', beasts!.id] })
    await dictionary.refresh()
    expect(dictionary.dictionaries.value.map((record) => record.name)).toEqual(['People', 'Beasts'])
    expect(dictionary.wordFeed.value).toEqual({ words: ['Elf', 'Grue'], categories: [19, 6] })
    expect([...dictionary.dismissed.value]).toEqual(['zzt'])

    await dictionary.addEntry(entry('Wyrm'), beasts!.id)
    expect(dictionary.wordFeed.value.words).toEqual(['Elf', 'Grue', 'Wyrm'])
    expect((await storedRecord(uid, { ...story, dictionary_ids: [beasts!.id] }, beasts!.id)).save_counter).toBe(2)
  })

  it('creates and attaches the first dictionary of an unprotected story', async () => {
    const { uid, story } = await accountStory()
    const { dictionary, idLists } = dictionaryFor(uid, story)
    await dictionary.refresh()
    await dictionary.addEntry(entry('Quorrin'))
    const [created] = dictionary.dictionaries.value
    expect(created).toMatchObject({ name: 'Ashes dictionary', encryption: null, save_counter: 2 })
    expect(idLists).toEqual([[created!.id]])
    expect((await storyApi.fetchStory(uid, story.id)).dictionary_ids).toEqual([created!.id])
  })

  it('encrypts the first dictionary of a protected story and opens it on a later visit with the story key alone', async () => {
    const { uid, story } = await accountStory('Vault')
    const protectedStory = { ...story, encryption: PROTECTION }
    const storyKey = await generateStoryKey()

    await expect(dictionaryFor(uid, protectedStory).dictionary.addEntry(entry('Quorrin')))
      .rejects.toThrow('Unlock this story before adding to its dictionary')
    storyKeyRing.set(story.id, storyKey)
    await expect(dictionaryFor(uid, protectedStory).dictionary.addEntry(entry('Quorrin')))
      .rejects.toThrow('Sign in again to create a dictionary for a protected story')

    storyKeyRing.setAccountPassword('account secret')
    const first = dictionaryFor(uid, protectedStory)
    await first.dictionary.addEntry(entry('Quorrin'))
    const created = first.dictionary.dictionaries.value[0]!
    expect(created.encryption).toMatchObject({ wrapped_stories: { [story.id]: expect.any(Object) } })
    const stored = await storedRecord(uid, first.story, created.id)
    expect(isSealed(stored.data) && stored.data.cipher).toBe('aes-256-gcm')

    // A dictionary of the account that was never wrapped for this story.
    const { record: otherEncryption, key: otherKey } = await createDictionaryEncryption('account secret', new Map())
    const other = await storyApi.newDictionary(uid, {
      name: 'Elsewhere', data: await sealDictionaryData({ entries: [entry('Hidden')], dismissed: [] }, otherKey), encryption: { ...otherEncryption },
    })

    // A later visit: the story is unlocked, but the account password is no longer known.
    storyKeyRing.clear()
    storyKeyRing.set(story.id, storyKey)
    const later = dictionaryFor(uid, { ...protectedStory, dictionary_ids: [created.id, other!.id] }).dictionary
    await later.refresh()
    expect(later.wordFeed.value.words).toEqual(['Quorrin'])
    expect(later.datas.value.has(other!.id)).toBe(false)
    await expect(later.addEntry(entry('Nope'), other!.id)).rejects.toThrow('Dictionary is locked')
    expect((await storedRecord(uid, { ...story, dictionary_ids: [other!.id] }, other!.id)).save_counter).toBe(1)

    // Loaded while the story was locked; unlocked since, a change reads the dictionary afresh and saves.
    storyKeyRing.clear()
    const unlockedLater = dictionaryFor(uid, { ...protectedStory, dictionary_ids: [created.id] }).dictionary
    await unlockedLater.refresh()
    expect(unlockedLater.datas.value.size).toBe(0)
    storyKeyRing.set(story.id, storyKey)
    await unlockedLater.addEntry(entry('Mab'), created.id)
    expect(unlockedLater.wordFeed.value.words).toEqual(['Quorrin', 'Mab'])
  })

  it('re-applies a change over another window\'s save, and gives up after three conflicts with the other data kept', async () => {
    const { uid, story } = await accountStory()
    const created = await storyApi.newDictionary(uid, { name: 'Names' })
    const attached = { ...story, dictionary_ids: [created!.id] }
    const { dictionary } = dictionaryFor(uid, attached)
    await dictionary.refresh()

    const realSave = storyApi.saveDictionary
    const otherWindow = async (word: string) => {
      const current = await storedRecord(uid, attached, created!.id)
      const data = await openDictionaryData(current.data, null)
      await realSave(uid, created!.id, { base: current.save_counter, data: { ...data, entries: [...data.entries, entry(word)] } })
    }
    await otherWindow('Elsewhere')
    await dictionary.addEntry(entry('Here'))
    expect(dictionary.wordFeed.value.words).toEqual(['Elsewhere', 'Here'])

    const racing = vi.spyOn(storyApi, 'saveDictionary').mockImplementation(async (...args) => {
      await otherWindow(`Racer${racing.mock.calls.length}`)
      return realSave(...args)
    })
    try {
      await expect(dictionary.addEntry(entry('Lost'))).rejects.toThrow('Dictionary save kept conflicting — try again')
      expect(racing).toHaveBeenCalledTimes(3)
    } finally {
      racing.mockRestore()
    }
    const stored = await openDictionaryData((await storedRecord(uid, attached, created!.id)).data, null)
    expect(stored.entries.map((kept) => kept.word)).toEqual(['Elsewhere', 'Here', 'Racer1', 'Racer2', 'Racer3'])
  })

  it('refuses changes without an open story', async () => {
    const none = useStoryDictionary({ uid: () => null, story: () => null, onDictionaryIds: () => undefined })
    await none.refresh()
    expect(none.loaded.value).toBe(false)
    await expect(none.ensureDictionary()).rejects.toThrow('No story open')
    await expect(none.dismissWords(['x'])).rejects.toThrow('No story open')
  })
})

