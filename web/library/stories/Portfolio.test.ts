// @vitest-environment happy-dom
// The drawer's story list while the stories are read: it never tells a writer who has stories that they have none.
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { StoryRecord } from '@shell/api'
import { LOCAL_STORIES_FLAG } from '@shell/session/workspace'
import { mountPage, settle } from '../account/testing/mount-page'
import Portfolio from './Portfolio.vue'

const listStories = vi.hoisted(() => vi.fn())
vi.mock('../services/story-api', () => ({ storyApi: { listStories } }))

const EMPTY_TEXT = 'Your stories will show up here once you start writing.'

afterEach(() => {
  document.body.innerHTML = ''
  localStorage.clear()
  listStories.mockReset()
})

async function openDrawer(stories: StoryRecord[]) {
  localStorage.setItem(LOCAL_STORIES_FLAG, '1')
  let answer!: (list: StoryRecord[]) => void
  listStories.mockReturnValue(new Promise((resolve) => { answer = resolve }))
  const { wrapper } = await mountPage(Portfolio, { path: '/stories', stubs: { StoryImportButton: true } })
  return { wrapper, arrive: async () => { answer(stories); await settle() } }
}

describe('the drawer\'s story list', () => {
  it('says nothing about an empty list while the stories are still being read, then lists them', async () => {
    const { wrapper, arrive } = await openDrawer([{ id: 's1', title: 'Salt Roads', status: 'drafting' } as StoryRecord])
    await settle()
    expect(wrapper.text()).not.toContain(EMPTY_TEXT)
    await arrive()
    expect(wrapper.text()).toContain('Salt Roads')
    expect(wrapper.text()).not.toContain(EMPTY_TEXT)
  })

  it('says the list is empty once the read found no stories', async () => {
    const { wrapper, arrive } = await openDrawer([])
    await arrive()
    expect(wrapper.text()).toContain(EMPTY_TEXT)
  })
})
