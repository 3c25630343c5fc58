// @vitest-environment happy-dom
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import { generateStoryKey, storyKeyRing, type DictionaryEntry } from '@library/model'
import { storyApi } from '@library/services/story-api'
import { useUserState } from '@shell/session/user-state'
import DictionariesScreen from './DictionariesScreen.vue'
import { createDictionaryEncryption, openDictionaryData, sealDictionaryData } from './dictionary-keys'
import { signIn, startDictionaryServices, type TestSession } from './testing/services'

vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 })

const session = vi.hoisted(() => ({ user: null }) as TestSession)
vi.mock('@shell/session/firebase', () => ({ getClientAuth: () => ({ currentUser: session.user }) }))
vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }) }))

const vuetify = createVuetify({ components })
const PROTECTION = { mode: 'password' } as never
const entry = (word: string, note?: string): DictionaryEntry => ({ word, pos: 'name', forms: [], generated: true, ...(note ? { note } : {}) })

let standin: Awaited<ReturnType<typeof startDictionaryServices>>
let accounts = 0
let uid = ''
let wrapper: VueWrapper | null = null

beforeAll(async () => { standin = await startDictionaryServices() })
afterAll(async () => {
  vi.unstubAllGlobals()
  await standin.close()
})
beforeEach(() => {
  setActivePinia(createPinia())
  storyKeyRing.clear()
  uid = `author-${++accounts}`
  signIn(session, uid)
  useUserState().uid = uid
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})

async function story(title: string, { protectedBook = false, dictionaryIds = [] as string[] } = {}) {
  const created = await storyApi.createStory(uid, title)
  if (protectedBook) await storyApi.saveEncryption(uid, created.id, PROTECTION)
  if (dictionaryIds.length > 0) await storyApi.setStoryDictionaries(uid, created.id, dictionaryIds)
  return created
}

const plainDictionary = async (name: string, entries: DictionaryEntry[] = []) =>
  (await storyApi.newDictionary(uid, { name, data: { entries, dismissed: [] } }))!

async function encryptedDictionary(name: string, storyKeys: Map<string, CryptoKey>, entries: DictionaryEntry[] = []) {
  const { record, key } = await createDictionaryEncryption('account secret', storyKeys)
  const data = await sealDictionaryData({ entries, dismissed: [] }, key)
  return (await storyApi.newDictionary(uid, { name, data, encryption: { ...record } }))!
}

const attachedTo = async (storyId: string) => (await storyApi.fetchStory(uid, storyId)).dictionary_ids
const stored = async (id: string) => (await storyApi.listDictionaries(uid)).find((record) => record.id === id)!

async function openScreen(bookCount: number, dictionaryCount: number) {
  wrapper = mount(DictionariesScreen, { attachTo: document.body, global: { plugins: [vuetify] } })
  await vi.waitFor(() => expect(panels()).toHaveLength(dictionaryCount), { timeout: 5000 })
  // The story list arrives on its own.
  await vi.waitFor(() => expect(storiesListed()).toBe(bookCount))
  await vi.waitFor(() => expect(storiesLoading()).toBe(false))
  await flushPromises()
}
let storiesListed = () => 0
let storiesLoading = () => true

const panels = () => Array.from(document.querySelectorAll<HTMLElement>('.dictionary-panel'))
const panel = (name: string) => panels().find((p) => p.querySelector('.dictionary-panel__name')?.textContent === name)!
const summary = (name: string) => panel(name).querySelector('.dictionary-panel__summary')!.textContent
async function expand(name: string) {
  panel(name).querySelector<HTMLButtonElement>('.v-expansion-panel-title')!.click()
  await flushPromises()
}
const books = (name: string) => Array.from(panel(name).querySelectorAll('.dictionary-panel__book')).map((box) => ({
  title: box.querySelector('label')!.textContent!.trim(),
  ticked: box.querySelector<HTMLInputElement>('input')!.checked,
  disabled: box.querySelector<HTMLInputElement>('input')!.disabled,
  message: box.querySelector('.v-messages')?.textContent?.trim() ?? '',
}))
const tick = async (name: string, title: string) => {
  const box = Array.from(panel(name).querySelectorAll('.dictionary-panel__book')).find((b) => b.querySelector('label')!.textContent!.trim() === title)!
  box.querySelector<HTMLInputElement>('input')!.click()
  await settle()
}
const button = (label: string, root: ParentNode = document) =>
  Array.from(root.querySelectorAll<HTMLButtonElement>('button')).find((b) => b.textContent?.trim() === label)!
const snackbar = () => document.querySelector('.v-snackbar')?.textContent?.trim() ?? ''
/** Waits for the save a click started. */
const settle = async () => {
  await flushPromises()
  await vi.waitFor(() => expect(document.querySelector('.dictionaries')!.getAttribute('aria-busy')).toBe('false'), { timeout: 10_000 })
  await flushPromises()
}

beforeEach(async () => {
  const { useMyStories } = await import('@library/drafts/use-my-stories')
  storiesListed = () => useMyStories().stories.value.filter((entry) => entry.owner_uid === uid).length
  storiesLoading = () => useMyStories().loading.value
})

describe('the dictionaries page', () => {
  it('lists dictionaries with word and book counts, and attaches and detaches an unprotected book', async () => {
    const names = await plainDictionary('Names', [entry('Quorrin', 'the ferryman'), entry('Mab')])
    const places = await plainDictionary('Places')
    const ashes = await story('Ashes', { dictionaryIds: [names.id] })
    const embers = await story('Embers')
    await story('Vault', { protectedBook: true })
    await openScreen(3, 2)

    expect(panels().map((p) => p.querySelector('.dictionary-panel__name')!.textContent)).toEqual(['Names', 'Places'])
    expect(summary('Names')).toBe('2 words · 1 book')
    expect(summary('Places')).toBe('0 words · 0 books')
    await expand('Names')
    expect(books('Names').map(({ title, ticked, disabled }) => [title, ticked, disabled])).toEqual([['Ashes', true, false], ['Embers', false, false]])
    expect(Array.from(panel('Names').querySelectorAll('.dictionary-panel__word')).map((chip) => chip.textContent?.trim())).toEqual(['Quorrin', 'Mab'])

    await tick('Names', 'Embers')
    await tick('Names', 'Ashes')
    await settle()
    expect(summary('Names')).toBe('2 words · 1 book')
    expect(await attachedTo(ashes.id)).toEqual([])
    expect(await attachedTo(embers.id)).toEqual([names.id])
    expect(await attachedTo(embers.id)).not.toContain(places.id)
  })

  it('shows a locked dictionary and why its protected books cannot be ticked', async () => {
    const openBook = await story('Unlocked book', { protectedBook: true })
    await story('Locked book', { protectedBook: true })
    const attachedKey = await generateStoryKey()
    const attachedBook = await story('Attached book', { protectedBook: true })
    const locked = await encryptedDictionary('Secrets', new Map([[attachedBook.id, attachedKey]]), [entry('Hidden')])
    await storyApi.setStoryDictionaries(uid, attachedBook.id, [locked.id])
    await story('Plain book')
    storyKeyRing.set(openBook.id, await generateStoryKey())
    await openScreen(4, 1)

    expect(summary('Secrets')).toBe('locked · 1 book')
    await expand('Secrets')
    expect(books('Secrets')).toEqual([
      { title: 'Unlocked book', ticked: false, disabled: true, message: 'This dictionary is locked — sign in again' },
      { title: 'Locked book', ticked: false, disabled: true, message: 'Open and unlock this book first' },
      { title: 'Attached book', ticked: true, disabled: false, message: '' },
    ])
    expect(panel('Secrets').querySelector('.dictionary-panel__word')).toBeNull()
  })

  it('adds and removes a protected book\'s key wrap when the dictionary opens with the account password', async () => {
    const book = await story('Vault', { protectedBook: true })
    const bookKey = await generateStoryKey()
    const secrets = await encryptedDictionary('Secrets', new Map(), [entry('Hidden')])
    storyKeyRing.set(book.id, bookKey)
    storyKeyRing.setAccountPassword('account secret')
    await openScreen(1, 1)
    expect(summary('Secrets')).toBe('1 word · 0 books')

    await expand('Secrets')
    await tick('Secrets', 'Vault')
    await settle()
    expect((await stored(secrets.id)).encryption).toMatchObject({ wrapped_stories: { [book.id]: expect.any(Object) } })
    expect(await attachedTo(book.id)).toEqual([secrets.id])

    await tick('Secrets', 'Vault')
    await settle()
    expect((await stored(secrets.id)).encryption).toMatchObject({ wrapped_stories: {} })
    expect(await attachedTo(book.id)).toEqual([])
    expect(summary('Secrets')).toBe('1 word · 0 books')
  })

  it('creates, renames and deletes dictionaries; a deleted one leaves the lists of the books it served', async () => {
    const shared = await plainDictionary('Shared')
    await story('One', { dictionaryIds: [shared.id] })
    await story('Two', { dictionaryIds: [shared.id] })
    await openScreen(2, 1)
    expect(summary('Shared')).toBe('0 words · 2 books')

    button('New dictionary').click()
    await flushPromises()
    const nameField = () => document.querySelector<HTMLInputElement>('.v-overlay--active input')!
    nameField().value = '   '
    nameField().dispatchEvent(new Event('input'))
    await flushPromises()
    button('Create').click()
    await flushPromises()
    expect(nameField().value).toBe('')
    nameField().value = ' Ashfall Cycle '
    nameField().dispatchEvent(new Event('input'))
    button('Create').click()
    await settle()
    expect(summary('Ashfall Cycle')).toBe('0 words · 0 books')
    expect((await storyApi.listDictionaries(uid)).map((record) => record.name)).toEqual(['Shared', 'Ashfall Cycle'])

    await expand('Shared')
    button('Rename', panel('Shared')).click()
    await flushPromises()
    nameField().value = 'Series'
    nameField().dispatchEvent(new Event('input'))
    button('Rename', document.querySelector('.v-overlay--active')!).click()
    await settle()
    expect((await stored(shared.id)).name).toBe('Series')

    button('Delete', panel('Series')).click()
    await flushPromises()
    expect(document.querySelector('.v-overlay--active')!.textContent).toContain('“Series” and every word in it will be gone')
    button('Delete', document.querySelector('.v-overlay--active')!).click()
    await settle()
    expect(panels().map((p) => p.querySelector('.dictionary-panel__name')!.textContent)).toEqual(['Ashfall Cycle'])
    const { useMyStories } = await import('@library/drafts/use-my-stories')
    expect(useMyStories().stories.value.map((entry) => entry.dictionary_ids)).toEqual([[], []])
  })

  it('removes a word, keeps listing a word whose removal was not saved, and reports a conflict without retrying', async () => {
    const names = await plainDictionary('Names', [entry('Quorrin'), entry('Mab')])
    await openScreen(0, 1)
    await expand('Names')
    const chip = (word: string) => Array.from(panel('Names').querySelectorAll('.dictionary-panel__word')).find((c) => c.textContent?.includes(word))!
    chip('Quorrin').querySelector<HTMLButtonElement>('.v-chip__close')!.click()
    // Closed while the first removal is on its way: not removed, so still listed.
    chip('Mab').querySelector<HTMLButtonElement>('.v-chip__close')!.click()
    await settle()
    expect(summary('Names')).toBe('1 word · 0 books')
    expect(chip('Quorrin')).toBeUndefined()
    expect(chip('Mab')).toBeDefined()
    expect((await openDictionaryData((await stored(names.id)).data, null)).entries.map((kept) => kept.word)).toEqual(['Mab'])

    await storyApi.saveDictionary(uid, names.id, { base: 2, name: 'Renamed elsewhere' })
    chip('Mab').querySelector<HTMLButtonElement>('.v-chip__close')!.click()
    await settle()
    expect(snackbar()).toContain('The dictionary changed elsewhere — reload and retry')
    expect(chip('Mab')).toBeDefined()
    expect((await stored(names.id)).save_counter).toBe(3)
  })

  it('sends a guest to the story\'s own dictionary and loads nothing', async () => {
    useUserState().uid = null
    localStorage.setItem('iw-local-stories', '1')
    const listing = vi.spyOn(storyApi, 'listDictionaries')
    try {
      wrapper = mount(DictionariesScreen, { attachTo: document.body, global: { plugins: [vuetify] } })
      await flushPromises()
      expect(wrapper.text()).toContain('On-device stories keep their dictionary inside the story — open a story and use its Book dictionary menu.')
      expect(button('New dictionary')).toBeUndefined()
      expect(listing).not.toHaveBeenCalled()
    } finally {
      listing.mockRestore()
      localStorage.removeItem('iw-local-stories')
    }
  })

  it('shows the no-dictionaries alert when the list cannot be had', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const listing = vi.spyOn(storyApi, 'listDictionaries').mockRejectedValueOnce(new Error('500'))
    try {
      await openScreen(0, 0)
      await vi.waitFor(() => expect(wrapper!.text()).not.toContain('Loading…'))
      expect(wrapper!.text()).toContain('No dictionaries yet. Add a word from a story\'s spelling menu')
    } finally {
      listing.mockRestore()
      warn.mockRestore()
    }
  })
})
