// Where a guest story's chapters are read and stored: its story file on this device, through the local story
// service. Every save is one block edit; nothing is queued.

import { SegmentKind, countWords, isSegmentKind, restampBlockIds, type ManuscriptDoc } from '@library/model'
import { storyApi } from '@library/services/story-api'
import { StorageFullError } from '@library/storage/browser-story-backend'
import type { SegmentRecord } from '@shell/api'
import { LOCAL_WORKSPACE } from '@shell/session/workspace'
import { guestPassRecorder } from '@workspace/proofreading/pass-recorders'
import { guestChapterSaver } from './savers'
import type { StoryBackend, StoryBackendSession } from './story-backend'

const STORAGE_FULL_TEXT = 'This browser\'s storage is full, so your latest changes are not saved. They stay in the editor while this page is open: make room by deleting another story, or copy the new text somewhere safe.'

export function guestBackend(session: StoryBackendSession): StoryBackend {
  const { storyId } = session

  /** The author's version kept as a chapter of its own, next to the one that changed. */
  async function preserveConflict(chapterId: string, doc: ManuscriptDoc): Promise<boolean> {
    const story = session.story()
    const source = [...story?.segments ?? [], ...story?.deleted ?? []].find((segment) => segment.id === chapterId)
    const title = `${source?.title ?? 'Chapter'} (conflict ${new Date().toISOString()})`
    const added = await storyApi.addSegment(LOCAL_WORKSPACE, storyId, { kind: isSegmentKind(source?.kind) ? source.kind : SegmentKind.CHAPTER, title })
    if (!added.manifestId || added.counter === undefined) return false
    // The copy's blocks need ids of their own: the originals still belong to the other chapter.
    const copy = restampBlockIds(doc, { fresh: true })
    const changed = await Promise.all(copy.content.map(async (node) => ({
      blockId: node.attrs!.block_id as string,
      wordCount: countWords({ type: 'doc', content: [node] }),
      content: await session.lock.sealBlock(node),
    })))
    const result = await storyApi.saveChapterEdit(LOCAL_WORKSPACE, storyId, added.id, {
      order: changed.map((block) => block.blockId), changed, baseManifestId: added.manifestId, baseCounter: added.counter,
    })
    if (!result?.ok) return false
    if (story) {
      story.segments.push({ ...added, word_count: countWords(copy) } as SegmentRecord)
      story.segment_order = [...story.segment_order, added.id]
    }
    return true
  }

  return {
    guest: true,
    fetchStory: () => storyApi.fetchStory(LOCAL_WORKSPACE, storyId),
    prepare: async () => {},
    async readChapter(chapterId) {
      const chapter = await storyApi.fetchChapterDoc(LOCAL_WORKSPACE, storyId, chapterId)
      if (!chapter) throw new Error('fetchChapterDoc returned null for a guest story')
      return chapter
    },
    saver: (chapterId) => guestChapterSaver(chapterId, {
      applyEdit: (id, edit) => storyApi.saveChapterEdit(LOCAL_WORKSPACE, storyId, id, edit).catch((error) => {
        if (error instanceof StorageFullError) session.notify(STORAGE_FULL_TEXT)
        throw error
      }),
    }),
    preserveConflict,
    forgetChapter: async () => {},
    newChapterBase: async (_chapterId, guestHead) => guestHead,
    firstBlock: async (chapterId) => (await storyApi.fetchChapterDoc(LOCAL_WORKSPACE, storyId, chapterId))?.blocks[0]?.content ?? null,
    passRecorder: () => guestPassRecorder({
      recordPass: (chapterId, blockId) => storyApi.recordPass(LOCAL_WORKSPACE, storyId, chapterId, blockId),
      removePass: (chapterId, blockId) => storyApi.removePass(LOCAL_WORKSPACE, storyId, chapterId, blockId),
    }),
    cacheSegment: () => undefined,
    replayQueue: async () => 'drained',
    replaceWorkingStore: async () => {},
    setPhase: () => {},
    storyChanged: async () => {},
    // Nothing is held per visit: the local story service keeps the story file open for the next one.
    close: async () => {},
  }
}
