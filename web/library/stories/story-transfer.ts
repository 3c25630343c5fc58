// Moving a story between two workspaces (this device and the account): copied through a story bundle, then
// taken out of the workspace it came from.

import { parseBundle } from '@library/model'
import type { StoryRecord } from '@shell/api'
import { storyApi, type WorkspaceUid } from '../services/story-api'

/**
 * Copies the story into `to` and then deletes it from `from`. Nothing is deleted unless the copy was made; a
 * failure after the copy leaves the story in both workspaces, and the error says why.
 */
export async function transferStory(from: WorkspaceUid, to: WorkspaceUid, storyId: string): Promise<StoryRecord> {
  const bundle = await storyApi.exportStory(from, storyId)
  parseBundle(bundle)
  const copy = await storyApi.importStory(to, bundle)
  await storyApi.deleteStory(from, storyId)
  return copy
}
