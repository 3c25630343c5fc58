// The draft cache of signed-in users' stories and the shared story-list state.
export {
  DRAFT_CACHE_FLAG, DRAFT_CACHE_VERSION, cacheStoryList, coalescePending, createDraftCache, getDraftCache, isNetworkError,
  readCachedStoryList, storySyncState,
} from './draft-cache'
export type {
  ChapterHead, DraftCache, DraftStore, PendingSave, PendingStoryPack, StoryDraft, StoryListCache, StorySyncState,
} from './draft-cache'
export { useMyStories } from './use-my-stories'
