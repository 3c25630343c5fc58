// The story each workspace had open last, so that start-up and sign-in can reopen it.

const LAST_STORY_PREFIX = 'iw-last-story:'

export function rememberLastStory(uid: string, storyId: string): void {
  try {
    localStorage.setItem(LAST_STORY_PREFIX + uid, storyId)
  } catch {
    // Without storage there is simply nothing to reopen next time.
  }
}

export function forgetLastStory(uid: string, storyId: string): void {
  try {
    if (localStorage.getItem(LAST_STORY_PREFIX + uid) === storyId) localStorage.removeItem(LAST_STORY_PREFIX + uid)
  } catch {
    // As above: a missing entry and an unreadable one mean the same.
  }
}

export function lastStoryPath(uid: string): string {
  try {
    const storyId = localStorage.getItem(LAST_STORY_PREFIX + uid)
    return storyId ? `/stories/${storyId}` : '/stories'
  } catch {
    return '/stories'
  }
}
