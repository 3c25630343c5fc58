// The writing page's proofreading pass, on the story session: its pass states and chapter base, its save lane and
// pass recorder, and its lock's gate for a story whose key is missing.
import type { StorySession } from '@workspace/story/story-session'
import { useProofreading, type ProofEditor } from './use-proofreading'

export interface StoryPageProofreadingOptions {
  session: Pick<StorySession,
    'uid' | 'guest' | 'story' | 'lock' | 'loader' | 'passStates' | 'base' | 'setBase' | 'flush' | 'exclusive'
    | 'passRecorder' | 'setSaveState' | 'isDirty' | 'cacheSegment' | 'reloadChapter'>
  editor(): ProofEditor | null
}

export function useStoryPageProofreading({ session, editor }: StoryPageProofreadingOptions) {
  const { uid, guest, story, lock, loader } = session
  return useProofreading({
    status: () => story.value?.status,
    states: session.passStates,
    chapterId: () => loader.selectedSegmentId.value,
    segments: () => story.value?.segments ?? [],
    base: session.base,
    setBase: session.setBase,
    ready: () => uid.value !== null && story.value !== null,
    editor,
    flush: session.flush,
    exclusive: session.exclusive,
    recorder: session.passRecorder,
    setSaveState: session.setSaveState,
    isDirty: session.isDirty,
    isGuest: () => guest.value,
    cacheSegment: session.cacheSegment,
    reloadChapter: session.reloadChapter,
    isLockedError: lock.isLockedError,
    raiseGate: lock.raiseGate,
  })
}
