// What the story session asks of the place a story is kept. A guest story is kept in its story file on this
// device (guest-backend.ts); an account story on the web service, with a working store and an offline queue
// in between (account-backend.ts). The session picks one when the story opens, and asks nothing else.

import type { ChapterPack, ManuscriptDoc, StoryStatus } from '@library/model'
import type { ChapterDoc } from '@library/services/chapter-doc'
import type { FullStoryRecord } from '@shell/api'
import type { PassRecorder } from '@workspace/proofreading/pass-recorders'
import type { SaveState } from './save-state'
import type { ChapterSaver } from './savers'
import type { ReplayOutcome } from './use-story-drafts'
import type { useStoryLock } from './use-story-lock'

export interface ChapterHead {
  manifestId: string
  counter: number
}

/** The parts of the session a backend uses. */
export interface StoryBackendSession {
  uid: string
  storyId: string
  lock: Pick<ReturnType<typeof useStoryLock>, 'sealChapter' | 'sealBlock'>
  story(): FullStoryRecord | null
  setSaveState(state: SaveState): void
  /** Shows the writer a notice that stays until dismissed or timed out. */
  notify(text: string): void
}

export interface StoryBackend {
  readonly guest: boolean
  /** The story record; throws when it cannot be had. */
  fetchStory(): Promise<FullStoryRecord>
  /** What the chapters need before the first one opens. */
  prepare(story: FullStoryRecord): Promise<void>
  /** The stored chapter, ready to open. */
  readChapter(chapterId: string): Promise<ChapterDoc>
  saver(chapterId: string): ChapterSaver
  /** Keeps `doc` as a conflict copy of the chapter; true when it is kept. */
  preserveConflict(chapterId: string, doc: ManuscriptDoc): Promise<boolean>
  /** Drops what is held of the chapter, so that the next read takes the stored one. */
  forgetChapter(chapterId: string): Promise<void>
  /** The head the first save of a chapter just made goes against (`guestHead`: the one the story file gave). */
  newChapterBase(chapterId: string, guestHead: ChapterHead): Promise<ChapterHead>
  /** The stored first block of a chapter, for its opening lines on the plan view. */
  firstBlock(chapterId: string): Promise<unknown>
  passRecorder(): PassRecorder
  /** Remembers a chapter pack the server holds. */
  cacheSegment(chapterId: string, entry: { pack: ChapterPack, manifestId: string, counter: number }): unknown
  /** Sends the offline queue. */
  replayQueue(): Promise<ReplayOutcome>
  /** Starts the working store afresh from the server's packs. */
  replaceWorkingStore(status: StoryStatus): Promise<void>
  setPhase(status: StoryStatus): void
  /** The story record changed (sharing, protection): the copy kept for offline use follows. */
  storyChanged(story: FullStoryRecord): Promise<void>
  /** The page was left and its saves are done: what the backend holds in memory for it is let go. */
  close(): Promise<void>
}
