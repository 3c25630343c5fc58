// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { createPinia, setActivePinia, type Pinia } from 'pinia'

import { setApiBase } from '@shell/api-base'
import { useUserState } from '@shell/session/user-state'
import { buttonNamed, mountPage, settle } from '../account/testing/mount-page'
import ProfileEditor from './ProfileEditor.vue'
import ProfileImage from './ProfileImage.vue'
import ProfilePage from './ProfilePage.vue'

const api = vi.hoisted(() => ({
  fetchProfile: vi.fn(),
  sendFriendRequest: vi.fn(),
  saveProfile: vi.fn(),
  uploadProfileImage: vi.fn(),
}))
const shrink = vi.hoisted(() => ({ shrinkImage: vi.fn() }))
vi.mock('@shell/api', () => api)
vi.mock('./shrink-image', () => shrink)

// The UI kit's image loads lazily through the browser; this one shows its source and fails on request.
const ImageProbe = defineComponent({
  props: { src: String },
  emits: ['error'],
  setup(props, { emit, attrs }) {
    return () => h('img', { ...attrs, src: props.src, onError: () => emit('error') })
  },
})

type Mounted = Awaited<ReturnType<typeof mountPage>>
let mounted: Mounted | null = null

let pinia: Pinia

async function open(component: Parameters<typeof mountPage>[0], options: Parameters<typeof mountPage>[1]): Promise<Mounted> {
  mounted = await mountPage(component, { ...options, pinia, stubs: { VImg: ImageProbe } })
  return mounted
}

/** Signs in `uid` in the fresh store with a loaded profile. */
function signIn(uid: string, profile: Record<string, unknown>) {
  const user = useUserState()
  user.uid = uid
  user.profile = profile
  return user
}

const imageSources = () => Array.from(document.querySelectorAll('img')).map((image) => image.getAttribute('src'))

function field(label: string): HTMLInputElement | HTMLTextAreaElement {
  const input = Array.from(document.querySelectorAll('.v-input')).find((candidate) => candidate.querySelector('label')?.textContent?.trim() === label)
  const control = input?.querySelector<HTMLInputElement | HTMLTextAreaElement>('input:not([type=file]), textarea')
  if (!control) throw new Error(`no field "${label}"`)
  return control
}

async function typeAndCommit(label: string, text: string): Promise<void> {
  const control = field(label)
  control.value = text
  control.dispatchEvent(new Event('input'))
  await nextTick()
  control.dispatchEvent(new Event('change', { bubbles: true }))
  await settle()
}

beforeEach(() => {
  pinia = createPinia()
  setActivePinia(pinia)
  setApiBase('https://api.example.org')
  api.fetchProfile.mockReset()
  api.sendFriendRequest.mockReset().mockResolvedValue(undefined)
  api.saveProfile.mockReset().mockImplementation(async (_uid: string, patch: object) => patch)
  api.uploadProfileImage.mockReset().mockResolvedValue({ image_url: '/images/ada.jpg' })
  shrink.shrinkImage.mockReset().mockResolvedValue('data:image/jpeg;base64,AAAA')
})

afterEach(() => {
  mounted?.wrapper.unmount()
  mounted = null
  setApiBase('')
  vi.restoreAllMocks()
})

describe('ProfileImage', () => {
  it('shows the built-in picture for no source and a broken one, until the source changes', async () => {
    const { wrapper } = await open(ProfileImage, { props: { src: '' } })
    expect(imageSources()).toEqual(['/assets/default_profile.png'])
    await wrapper.setProps({ src: '/images/ada.jpg' })
    expect(imageSources()).toEqual(['https://api.example.org/images/ada.jpg'])
    document.querySelector('img')!.dispatchEvent(new Event('error'))
    await nextTick()
    expect(imageSources()).toEqual(['/assets/default_profile.png'])
    await wrapper.setProps({ src: 'https://cdn.example.org/bob.jpg' })
    expect(imageSources()).toEqual(['https://cdn.example.org/bob.jpg'])
  })
})

describe('profile page', () => {
  const bob = { display_name: 'Bob', description: 'Writes sagas.', genres: ['saga', 'crime'], friends: ['carol', 'dan'], image_url: '/images/bob.jpg' }

  it('shows the profile with its genres and friend count', async () => {
    api.fetchProfile.mockResolvedValue(bob)
    signIn('ada', { friends: [] })
    await open(ProfilePage, { path: '/bob/profile', props: { userid: 'bob' } })
    await settle()
    expect(api.fetchProfile).toHaveBeenCalledExactlyOnceWith('bob')
    const text = document.body.textContent!
    for (const shown of ['Bob', 'Writes sagas.', 'saga', 'crime', '2 Friends', 'Publications', 'Coming soon.']) expect(text).toContain(shown)
    expect(imageSources()).toEqual(['https://api.example.org/images/bob.jpg'])
  })

  it('says so when there are no genres or friends', async () => {
    api.fetchProfile.mockResolvedValue({ display_name: 'New' })
    signIn('ada', {})
    const { router } = await open(ProfilePage, { path: '/new/profile', props: { userid: 'new' } })
    await settle()
    expect(document.body.textContent).toContain('No genres listed yet.')
    buttonNamed(document, '0 Friends').click()
    await settle()
    expect(router.currentRoute.value.path).toBe('/new/friends')
  })

  it.each([
    ['own profile', 'ada', { friends: ['bob'] }, []],
    ['a friend', 'bob', { friends: ['bob'] }, ['Friends']],
    ['anyone else', 'carol', { friends: ['bob'] }, ['Add Friend']],
  ])('on %s the title offers %j', async (_, userid, ownProfile, buttons) => {
    api.fetchProfile.mockResolvedValue({ display_name: 'Someone' })
    signIn('ada', ownProfile)
    await open(ProfilePage, { path: `/${userid}/profile`, props: { userid } })
    await settle()
    const title = document.querySelector('.v-card-title')!
    const labels = Array.from(title.querySelectorAll('button')).map((button) => button.textContent?.trim()).filter(Boolean)
    expect(labels).toEqual(buttons)
    expect(title.querySelector('.mdi-pencil-outline') !== null).toBe(userid === 'ada')
  })

  it('the own profile leads to the editor', async () => {
    api.fetchProfile.mockResolvedValue({ display_name: 'Ada' })
    signIn('ada', {})
    const { router } = await open(ProfilePage, { path: '/ada/profile', props: { userid: 'ada' } })
    document.querySelector<HTMLElement>('.v-card-title .nuxt-link-btn')!.click()
    await settle()
    expect(router.currentRoute.value.path).toBe('/update-profile')
  })

  it('asks once for friendship and then says the request is sent', async () => {
    let answer!: () => void
    api.sendFriendRequest.mockReturnValue(new Promise<void>((resolve) => (answer = resolve)))
    api.fetchProfile.mockResolvedValue({ display_name: 'Carol' })
    signIn('ada', {})
    await open(ProfilePage, { path: '/carol/profile', props: { userid: 'carol' } })
    await settle()
    buttonNamed(document, 'Add Friend').click()
    await nextTick()
    expect(buttonNamed(document, 'Add Friend').disabled).toBe(true)
    buttonNamed(document, 'Add Friend').click()
    answer()
    await settle()
    expect(api.sendFriendRequest).toHaveBeenCalledExactlyOnceWith('ada', 'carol')
    expect(buttonNamed(document, 'Request Sent').disabled).toBe(true)
  })

  it('offers the request again after it failed', async () => {
    api.sendFriendRequest.mockRejectedValue(new Error('offline'))
    api.fetchProfile.mockResolvedValue({ display_name: 'Carol' })
    signIn('ada', {})
    const { wrapper } = await open(ProfilePage, { path: '/carol/profile', props: { userid: 'carol' } })
    wrapper.vm.$.appContext.config.errorHandler = () => {}
    await settle()
    buttonNamed(document, 'Add Friend').click()
    await settle()
    expect(buttonNamed(document, 'Add Friend').disabled).toBe(false)
  })

  it('shows an empty card and a notice when the profile cannot be fetched', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    api.fetchProfile.mockRejectedValue(new Error('offline'))
    signIn('ada', {})
    await open(ProfilePage, { path: '/carol/profile', props: { userid: 'carol' } })
    await settle()
    expect(document.body.textContent).toContain('This profile could not be loaded.')
    expect(imageSources()).toEqual(['/assets/default_profile.png'])
  })
})

describe('profile editor', () => {
  const ada = { display_name: 'Ada', description: 'Old bio', genres: ['saga'], default_page_size: 'tabloid', contact: { phone: '555' } }

  it.each([
    ['x'.repeat(51), null],
    ['x'.repeat(50), { display_name: 'x'.repeat(50) }],
  ])('display name %#', async (typed, saved) => {
    const user = signIn('ada', { ...ada })
    await open(ProfileEditor, { path: '/update-profile' })
    await typeAndCommit('Display Name', typed)
    if (saved) {
      expect(api.saveProfile).toHaveBeenCalledExactlyOnceWith('ada', saved)
      expect(user.profile!.display_name).toBe(typed)
      expect(field('Display Name').value).toBe('')
    } else {
      expect(api.saveProfile).not.toHaveBeenCalled()
      expect(field('Display Name').value).toBe(typed)
    }
  })

  /** Types into a field as the writer does, without committing it. */
  async function type(label: string, text: string): Promise<void> {
    const control = field(label)
    control.value = text
    control.dispatchEvent(new Event('input'))
    await nextTick()
  }
  const pressEnter = (label: string) => field(label).dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))

  it('shows the stored bio, saves it on Enter once changed, and an untouched one never overwrites it', async () => {
    const user = signIn('ada', { ...ada })
    await open(ProfileEditor, { path: '/update-profile' })
    expect(field('Bio').value).toBe('Old bio')
    pressEnter('Bio')
    await settle()
    expect(api.saveProfile).not.toHaveBeenCalled()

    await type('Bio', 'A new bio.')
    pressEnter('Bio')
    await settle()
    expect(api.saveProfile).toHaveBeenCalledExactlyOnceWith('ada', { description: 'A new bio.' })
    expect(user.profile!.description).toBe('A new bio.')
    expect(field('Bio').value).toBe('A new bio.')
  })

  it.each([
    ['Bio', (text: string) => ({ description: text })],
    ['Display Name', (text: string) => ({ display_name: text })],
  ] as const)('keeps what is typed in %s while its save is on its way', async (label, patch) => {
    signIn('ada', { ...ada })
    await open(ProfileEditor, { path: '/update-profile' })
    let answer!: () => void
    api.saveProfile.mockImplementationOnce((_uid: string, sent: object) => new Promise((resolve) => { answer = () => resolve(sent) }))
    await type(label, 'First')
    if (label === 'Bio') pressEnter(label)
    else field(label).dispatchEvent(new Event('change', { bubbles: true }))
    await settle()
    await type(label, 'First, then more')
    answer()
    await settle()
    expect(api.saveProfile).toHaveBeenCalledExactlyOnceWith('ada', patch('First'))
    expect(field(label).value).toBe('First, then more')
  })

  it('leaves a field being typed in alone when the stored profile changes', async () => {
    const user = signIn('ada', { ...ada })
    await open(ProfileEditor, { path: '/update-profile' })
    await type('Phone', '555 01')
    await type('Bio', 'Half a thought')
    user.applyProfilePatch({ genres: ['poetry'], contact: { phone: '555', email: 'ada@example.org' }, description: 'Old bio' })
    await settle()
    expect([field('Phone').value, field('Contact email').value, field('Bio').value]).toEqual(['555 01', 'ada@example.org', 'Half a thought'])
  })

  it('saves the contact without blank fields, and an all-blank contact as an empty object', async () => {
    const user = signIn('ada', { ...ada })
    await open(ProfileEditor, { path: '/update-profile' })
    expect(field('Phone').value).toBe('555')
    await typeAndCommit('Author name (as printed)', '  A. Lovelace ')
    expect(api.saveProfile).toHaveBeenLastCalledWith('ada', { contact: { author: 'A. Lovelace', phone: '555' } })
    // The fields follow the stored profile, trimmed.
    expect(field('Author name (as printed)').value).toBe('A. Lovelace')
    await typeAndCommit('Author name (as printed)', '')
    await typeAndCommit('Phone', ' ')
    expect(api.saveProfile).toHaveBeenLastCalledWith('ada', { contact: {} })
    expect(user.profile!.contact).toEqual({})
  })

  it('shows letter for an unknown page size without saving it', async () => {
    signIn('ada', { ...ada })
    await open(ProfileEditor, { path: '/update-profile' })
    expect(document.querySelector('.v-select')!.textContent).toContain('Letter (8.5 × 11 in)')
    expect(api.saveProfile).not.toHaveBeenCalled()
  })

  it('refills its fields when the stored profile changes', async () => {
    const user = signIn('ada', { ...ada })
    await open(ProfileEditor, { path: '/update-profile' })
    user.applyProfilePatch({ default_page_size: 'a5', contact: { email: 'ada@example.org' }, genres: ['poetry'] })
    await settle()
    expect(document.querySelector('.v-select')!.textContent).toContain('A5 (148 × 210 mm)')
    expect([field('Phone').value, field('Contact email').value]).toEqual(['', 'ada@example.org'])
    expect(document.querySelector('.v-combobox')!.textContent).toContain('poetry')
  })

  it('uploads a chosen picture shrunk and shows where it now lives', async () => {
    const user = signIn('ada', { ...ada })
    await open(ProfileEditor, { path: '/update-profile' })
    const input = document.querySelector<HTMLInputElement>('input[type=file]')!
    const photo = new File(['photo'], 'me.png', { type: 'image/png' })
    Object.defineProperty(input, 'files', { value: [photo] })
    input.dispatchEvent(new Event('change'))
    await settle()
    expect(shrink.shrinkImage).toHaveBeenCalledWith(photo)
    expect(api.uploadProfileImage).toHaveBeenCalledWith('ada', 'data:image/jpeg;base64,AAAA')
    expect(user.profile!.image_url).toBe('/images/ada.jpg')
    expect(imageSources()).toEqual(['https://api.example.org/images/ada.jpg'])
  })

  it.each([
    ['made whole', { align: 'justify' }, null, { indent: 'normal', line_spacing: 'single', paragraph_spacing: 'half', align: 'justify' }],
    ['invalid, as the default', { align: 'sideways' }, null, { indent: 'normal', line_spacing: 'single', paragraph_spacing: 'half', align: 'left' }],
    ['changed to a preset', undefined, 'Manuscript', { indent: 'normal', line_spacing: 'double', paragraph_spacing: 'none', align: 'left' }],
  ])('saves the default paragraph style of new stories: stored style %s', async (_, stored, preset, saved) => {
    const user = signIn('ada', { ...ada, default_paragraph_style: stored })
    await open(ProfileEditor, { path: '/update-profile' })
    buttonNamed(document, 'Default paragraph style…').click()
    await settle()
    if (preset) Array.from(document.querySelectorAll<HTMLElement>('.v-overlay__content .v-chip')).find((chip) => chip.textContent?.trim() === preset)!.click()
    await nextTick()
    buttonNamed(document.querySelector('.v-overlay__content')!, 'Save').click()
    await settle()
    expect(api.saveProfile).toHaveBeenCalledExactlyOnceWith('ada', { default_paragraph_style: saved })
    expect(user.profile!.default_paragraph_style).toEqual(saved)
  })

  it('saves nothing when nobody is signed in', async () => {
    await open(ProfileEditor, { path: '/update-profile' })
    await typeAndCommit('Display Name', 'Ada')
    expect(api.saveProfile).not.toHaveBeenCalled()
  })
})
