// The one door for every story operation: the workspace uid comes first and decides the road. "local" goes
// to this device's story service; any other uid, null included, to the web service for that user.

import * as api from '@shell/api'
import type {
  ChapterPackSave, CommentRecord, DictionaryChange, DictionaryRecord, FullStoryRecord, NewComment, SaveResult,
  SegmentMetaPatch, SegmentRecord, ShareChange, StoryBundle, StoryMetaPatch, StoryPackSave, StoryRecord,
} from '@shell/api'
import type { SegmentKind, StoryEncryption } from '@library/model'
import { LOCAL_WORKSPACE } from '@shell/session/workspace'
import type { BlockEdit } from './chapter-doc'
import { getLocalStoryService } from './local-story-service'
import { toFullStoryRecord, toSegmentRecord, toStoryRecord } from './local-records'

export type WorkspaceUid = string | null

const isGuest = (uid: WorkspaceUid): uid is typeof LOCAL_WORKSPACE => uid === LOCAL_WORKSPACE
/** The account road; a null uid is sent as it is and refused by the client. */
const account = (uid: WorkspaceUid) => uid as string

function refusePacks(operation: string): never {
  throw new Error(`${operation}: guest stories use fetchChapterDoc/saveChapterEdit, not packs`)
}

function needStory(operation: string, storyId: string | undefined): string {
  if (!storyId) throw new Error(`${operation}: guest dictionaries need a story`)
  return storyId
}

const local = () => getLocalStoryService()

export const storyApi = {
  // ---- Stories and chapters ----

  async listStories(uid: WorkspaceUid): Promise<StoryRecord[]> {
    if (!isGuest(uid)) return api.listStories(account(uid))
    return (await local().listStories()).map((story) => toStoryRecord(story))
  },

  async createStory(uid: WorkspaceUid, title: string): Promise<StoryRecord> {
    if (!isGuest(uid)) return api.createStory(account(uid), title)
    return toFullStoryRecord(await local().createStory({ title }))
  },

  async fetchStory(uid: WorkspaceUid, storyId: string): Promise<FullStoryRecord> {
    if (!isGuest(uid)) return api.fetchStory(account(uid), storyId)
    return toFullStoryRecord(await local().fetchStory(storyId))
  },

  async saveStoryMeta(uid: WorkspaceUid, storyId: string, patch: StoryMetaPatch): Promise<void> {
    if (!isGuest(uid)) return api.saveStoryMeta(account(uid), storyId, patch)
    return local().saveStoryMeta(storyId, patch)
  },

  async deleteStory(uid: WorkspaceUid, storyId: string): Promise<void> {
    if (!isGuest(uid)) return api.deleteStory(account(uid), storyId)
    return local().deleteStory(storyId)
  },

  /** A guest chapter also carries its manifest head, so the page can save into it at once. */
  async addSegment(
    uid: WorkspaceUid, storyId: string, options: { kind?: SegmentKind, title?: string } = {},
  ): Promise<SegmentRecord & { manifestId?: string, counter?: number }> {
    if (!isGuest(uid)) return api.addSegment(account(uid), storyId, options)
    const { manifestId, counter, ...summary } = await local().addSegment(storyId, {
      kind: options.kind ?? 'chapter',
      title: options.title ?? 'New Chapter',
    })
    return { ...toSegmentRecord(summary, Date.now()), manifestId, counter }
  },

  async saveSegmentMeta(uid: WorkspaceUid, storyId: string, segmentId: string, patch: SegmentMetaPatch): Promise<void> {
    if (!isGuest(uid)) return api.saveSegmentMeta(account(uid), storyId, segmentId, patch)
    return local().saveSegmentMeta(storyId, segmentId, patch)
  },

  async deleteSegment(uid: WorkspaceUid, storyId: string, segmentId: string): Promise<void> {
    if (!isGuest(uid)) return api.deleteSegment(account(uid), storyId, segmentId)
    return local().deleteSegment(storyId, segmentId)
  },

  async restoreSegment(uid: WorkspaceUid, storyId: string, segmentId: string): Promise<void> {
    if (!isGuest(uid)) return api.restoreSegment(account(uid), storyId, segmentId)
    return local().restoreSegment(storyId, segmentId)
  },

  async purgeSegment(uid: WorkspaceUid, storyId: string, segmentId: string): Promise<void> {
    if (!isGuest(uid)) return api.purgeSegment(account(uid), storyId, segmentId)
    return local().purgeSegment(storyId, segmentId)
  },

  async reorderSegments(uid: WorkspaceUid, storyId: string, order: string[]): Promise<void> {
    if (!isGuest(uid)) return api.reorderSegments(account(uid), storyId, order)
    return local().reorderSegments(storyId, order)
  },

  async exportStory(uid: WorkspaceUid, storyId: string): Promise<StoryBundle> {
    if (!isGuest(uid)) return api.exportStory(account(uid), storyId)
    return local().exportPortableStory(storyId)
  },

  async importStory(uid: WorkspaceUid, bundle: StoryBundle): Promise<StoryRecord> {
    if (!isGuest(uid)) return api.importStory(account(uid), bundle)
    return toFullStoryRecord(await local().importPortableStory(bundle))
  },

  async saveEncryption(uid: WorkspaceUid, storyId: string, encryption: StoryEncryption | null): Promise<void> {
    if (!isGuest(uid)) return api.saveEncryption(account(uid), storyId, encryption)
    return local().saveStoryMeta(storyId, { encryption })
  },

  // ---- Chapter content: block edits for guests, whole packs for accounts ----

  async fetchChapterDoc(uid: WorkspaceUid, storyId: string, segmentId: string) {
    if (!isGuest(uid)) return null
    return local().fetchChapterDoc(storyId, segmentId)
  },

  async saveChapterEdit(uid: WorkspaceUid, storyId: string, segmentId: string, edit: BlockEdit) {
    if (!isGuest(uid)) return null
    return local().saveChapterEdit(storyId, segmentId, edit)
  },

  async recordPass(uid: WorkspaceUid, storyId: string, segmentId: string, blockId: string) {
    if (!isGuest(uid)) return null
    return local().recordPass(storyId, segmentId, blockId)
  },

  async removePass(uid: WorkspaceUid, storyId: string, segmentId: string, blockId: string) {
    if (!isGuest(uid)) return null
    return local().removePass(storyId, segmentId, blockId)
  },

  async fetchChapterPack(uid: WorkspaceUid, storyId: string, segmentId: string) {
    if (isGuest(uid)) refusePacks('fetchChapterPack')
    return api.fetchChapterPack(account(uid), storyId, segmentId)
  },

  async saveChapterPack(uid: WorkspaceUid, storyId: string, segmentId: string, save: ChapterPackSave) {
    if (isGuest(uid)) refusePacks('saveChapterPack')
    return api.saveChapterPack(account(uid), storyId, segmentId, save)
  },

  async fetchStoryPack(uid: WorkspaceUid, storyId: string) {
    if (isGuest(uid)) refusePacks('fetchStoryPack')
    return api.fetchStoryPack(account(uid), storyId)
  },

  async saveStoryPack(uid: WorkspaceUid, storyId: string, save: StoryPackSave) {
    if (isGuest(uid)) refusePacks('saveStoryPack')
    return api.saveStoryPack(account(uid), storyId, save)
  },

  // ---- Comments and sharing: guest stories have none, and the writes have no guest road ----

  async listComments(uid: WorkspaceUid, storyId: string, segmentId: string): Promise<CommentRecord[]> {
    if (isGuest(uid)) return []
    return api.listComments(account(uid), storyId, segmentId)
  },

  addComment: (uid: WorkspaceUid, storyId: string, comment: NewComment) => api.addComment(account(uid), storyId, comment),
  resolveComment: (uid: WorkspaceUid, storyId: string, commentId: string, resolved: boolean) =>
    api.resolveComment(account(uid), storyId, commentId, resolved),
  replyComment: (uid: WorkspaceUid, storyId: string, commentId: string, body: CommentRecord['body']) =>
    api.replyComment(account(uid), storyId, commentId, body),
  editComment: (uid: WorkspaceUid, storyId: string, commentId: string, edit: Pick<CommentRecord, 'body' | 'quote' | 'replies'>) =>
    api.editComment(account(uid), storyId, commentId, edit),
  deleteComment: (uid: WorkspaceUid, storyId: string, commentId: string) => api.deleteComment(account(uid), storyId, commentId),
  shareStory: (uid: WorkspaceUid, storyId: string, change: ShareChange) => api.shareStory(account(uid), storyId, change),

  // ---- Dictionaries: a guest story keeps at most one, inside its story file ----

  async listDictionaries(uid: WorkspaceUid): Promise<DictionaryRecord[]> {
    if (isGuest(uid)) return []
    return api.listDictionaries(account(uid))
  },

  async storyDictionaries(uid: WorkspaceUid, story: Pick<StoryRecord, 'id' | 'dictionary_ids'>): Promise<DictionaryRecord[]> {
    if (isGuest(uid)) {
      const dictionary = await local().fetchDictionary(story.id)
      return dictionary ? [dictionary] : []
    }
    const ids = story.dictionary_ids ?? []
    if (ids.length === 0) return []
    const all = await api.listDictionaries(account(uid))
    return ids.flatMap((id) => all.filter((dictionary) => dictionary.id === id).slice(0, 1))
  },

  async newDictionary(
    uid: WorkspaceUid, change: Omit<DictionaryChange, 'base'> & { name: string }, storyId?: string,
  ): Promise<DictionaryRecord | null> {
    if (!isGuest(uid)) return api.newDictionary(account(uid), change)
    const story = needStory('newDictionary', storyId)
    await local().saveDictionary(story, { base: 0, name: change.name, data: change.data })
    return local().fetchDictionary(story)
  },

  async saveDictionary(
    uid: WorkspaceUid, dictionaryId: string, change: DictionaryChange, storyId?: string,
  ): Promise<SaveResult<{ counter: number }>> {
    if (!isGuest(uid)) return api.saveDictionary(account(uid), dictionaryId, change)
    const story = needStory('saveDictionary', storyId)
    try {
      const { counter } = await local().saveDictionary(story, { base: change.base, name: change.name, data: change.data })
      return { ok: true, counter }
    } catch (error) {
      const { statusCode, data } = (error ?? {}) as { statusCode?: number, data?: { conflict?: unknown } }
      if (statusCode === 409) return { ok: false, conflict: data?.conflict }
      throw error
    }
  },

  async removeDictionary(uid: WorkspaceUid, dictionaryId: string): Promise<void> {
    if (isGuest(uid)) needStory('removeDictionary', undefined)
    return api.removeDictionary(account(uid), dictionaryId)
  },

  async setStoryDictionaries(uid: WorkspaceUid, storyId: string, dictionaryIds: string[]): Promise<void> {
    if (isGuest(uid)) return
    return api.setStoryDictionaries(account(uid), storyId, dictionaryIds)
  },
}
