// The story services: the facade every page calls, the local story service of the guest workspace, story-file
// conversion and the pack working store of account stories.
export { storyApi, type WorkspaceUid } from './story-api'
export { LocalStoryService, getLocalStoryService, DictionaryConflictError } from './local-story-service'
export type { LocalStoryPatch, SegmentMetaFields, Clock } from './local-story-service'
export { toStoryRecord, toSegmentRecord, toFullStoryRecord } from './local-records'
export type { StorySummary, SegmentSummary, StoryDetail } from './local-records'
export type { ChapterDoc, ChapterDocBlock, BlockEdit } from './chapter-doc'
export { composeWold, readWoldFile } from './wold-file'
export { readChapterPack, readStoryPack, writeBundleChapter, writeRevisions, writeStoryPack } from '../storage/packs'
export { planText, planFields, PLAN_FIELDS, type PlanFields } from '../storage/chapter-plan'
export { createPackWorkingStore } from './pack-working-store'
export type { PackWorkingStore, PackWorkingStoreOptions, ScratchDb, AppliedEdit } from './pack-working-store'
export { provideDesktopFiles } from './desktop-files'
