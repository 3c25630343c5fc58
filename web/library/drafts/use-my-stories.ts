// The story lists every page shares: the current workspace's stories (from the draft cache when the web
// service cannot be reached) and, for a signed-in user, the device-only stories beside them.

import { ref, type Ref } from 'vue'
import { useRouter } from 'vue-router'
import type { StoryRecord } from '@shell/api'
import { useUserState } from '@shell/session/user-state'
import { useWorkspace } from '@shell/session/use-workspace'
import { LOCAL_WORKSPACE, localWorkspaceEnabled } from '@shell/session/workspace'
import { storyApi } from '../services/story-api'
import { cacheStoryList, isNetworkError, readCachedStoryList } from './draft-cache'

// One value per key for the page's life, shared by every caller.
const sharedValues = new Map<string, Ref<unknown>>()
function sharedRef<T>(key: string, initial: () => T): Ref<T> {
  let value = sharedValues.get(key)
  if (!value) sharedValues.set(key, value = ref(initial()))
  return value as Ref<T>
}

const NEW_STORY_TITLE = 'Untitled Story'

/**
 * The newest read of the list under way, and the workspace it reads. The library page and the drawer's list mount
 * together and both refresh: the second caller waits for the first one's read instead of reading every story file
 * again. An older read that ends after a newer one began writes nothing.
 */
let running: { key: string, done: Promise<void> } | null = null

export function useMyStories() {
  const stories = sharedRef<StoryRecord[]>('my-stories', () => [])
  const loading = sharedRef('my-stories-loading', () => false)
  const offline = sharedRef('my-stories-offline', () => false)
  const localStories = sharedRef<StoryRecord[]>('my-local-stories', () => [])
  const { uid } = useWorkspace()
  const user = useUserState()
  const router = useRouter()

  async function refreshLocal(): Promise<void> {
    localStories.value = user.hasUser && localWorkspaceEnabled() ? await storyApi.listStories(LOCAL_WORKSPACE) : []
  }

  /** The lists, read afresh unless a read of the same workspace is under way: callers that mount together share it. */
  function refresh(): Promise<void> {
    return running?.key === workspaceKey() ? running.done : reread()
  }

  const workspaceKey = () => `${uid.value}:${user.hasUser}`

  /** The lists read afresh, after a change the caller made: a read under way may have begun before the change. */
  function reread(): Promise<void> {
    const read = { key: workspaceKey(), done: Promise.resolve() }
    running = read
    read.done = readLists(() => running === read).finally(() => { if (running === read) running = null })
    return read.done
  }

  async function readLists(isNewest: () => boolean): Promise<void> {
    refreshLocal().catch((error: unknown) => console.warn('device stories unavailable:', error))
    const workspace = uid.value
    if (!workspace) return
    loading.value = true
    try {
      const list = await storyApi.listStories(workspace)
      if (!isNewest()) return
      stories.value = list
      offline.value = false
      if (workspace !== LOCAL_WORKSPACE) void cacheStoryList(workspace, list)
    } catch (error) {
      const cached = workspace !== LOCAL_WORKSPACE && isNetworkError(error) ? await readCachedStoryList(workspace) : null
      if (!cached) throw error
      if (!isNewest()) return
      stories.value = cached.stories
      offline.value = true
    } finally {
      if (isNewest()) loading.value = false
    }
  }

  function matching(test: (status: string) => boolean): StoryRecord[] {
    return stories.value.filter((story) => test(story.status))
  }

  async function createAndOpen(): Promise<void> {
    const workspace = uid.value
    if (!workspace) return
    const story = await storyApi.createStory(workspace, NEW_STORY_TITLE)
    stories.value = [...stories.value, story]
    const path = `/stories/${encodeURIComponent(story.id)}`
    const failure = await router.push(path).catch((error: unknown) => error ?? true)
    // The router keeps its routes behind the hash: a plain path would land on the start page.
    if (failure) window.location.assign(`/#${path}`)
  }

  function applyStoryPatch(id: string, patch: Partial<StoryRecord>): void {
    const story = stories.value.find((entry) => entry.id === id)
    if (story) Object.assign(story, patch)
  }

  async function remove(id: string): Promise<void> {
    const workspace = uid.value
    if (!workspace) return
    await storyApi.deleteStory(workspace, id)
    stories.value = stories.value.filter((story) => story.id !== id)
  }

  return { stories, localStories, loading, offline, refresh, reread, refreshLocal, matching, createAndOpen, applyStoryPatch, remove }
}
