// One open story on the writing page: it decides once whether the story is a guest's or an account's (and so
// which backend keeps it), and holds what every part of the page shares: the story record, the lock, the drafts
// queue, the chapter loader and the chapter base, the one save lane, and the save state the chip shows.

import type { Command } from 'prosemirror-state'
import { computed, onBeforeUnmount, onMounted, ref, shallowRef, watch } from 'vue'
import {
  EMPTY_DOC, countWords, normalizeStatus, restampBlockIds, type ManuscriptDoc, type NodeJSON,
} from '@library/model'
import type { ChapterDoc, ChapterDocBlock } from '@library/services/chapter-doc'
import type { FullStoryRecord } from '@shell/api'
import { dismissMatching } from '@shell/notifications'
import { LOCAL_WORKSPACE } from '@shell/session/workspace'
import { useWorkspace } from '@shell/session/use-workspace'
import { useUserState } from '@shell/session/user-state'
import { forgetLastStory, rememberLastStory } from '@shell/startup/last-story'
import { statesAfterSave, type PassState } from '@workspace/proofreading/pass-states'
import { accountBackend } from './account-backend'
import { registerBeforeClose } from './before-close'
import { chapterWordCount, countWordsWhenIdle, diffChapter, joinChapterBlocks, underRowId } from './chapter-diff'
import { guestBackend } from './guest-backend'
import { createSaveRoad, type ChapterBase } from './save-road'
import { saveStateChip, type SaveState } from './save-state'
import type { SaverResult } from './savers'
import type { ChapterHead, StoryBackend, StoryBackendSession } from './story-backend'
import { warnBeforeLeaving } from './unsaved-warning'
import { useChapterLoader } from './use-chapter-loader'
import { useStoryDrafts, type ReplayOutcome } from './use-story-drafts'
import { useStoryLock } from './use-story-lock'
import { waitForValue } from './wait-for-value'

/** How long the page waits for the session to give a workspace. */
const WORKSPACE_WAIT_MS = 15_000
const OFFLINE_CONFLICT_TEXT = 'This chapter changed elsewhere while you were offline. Your offline version was kept as a conflict copy in the chapter\'s history — nothing was lost.'
const SAVE_CONFLICT_TEXT = 'This chapter changed elsewhere. Your version was kept as a conflict copy — nothing was lost.'

/** What the session needs of the manuscript editor. */
export interface SessionEditor {
  /** Sends the pending change report at once. */
  flush(): void
  getContent(): ManuscriptDoc | null
  runCommand(command: Command): void
}

export interface StorySessionOptions {
  storyId: string
  /** The story lives in this device's workspace whoever is signed in. */
  local: boolean
  editor(): SessionEditor | null
  /** Before the first chapter opens, once the story can be read (at opening, or after unlocking). */
  beforeFirstChapter(): Promise<void>
  /** The chapter shown is about to be replaced: its comments go. */
  chapterReset(): void
  /** An account chapter was read from the service (not the offline copy): its comments can be read too. */
  loadComments(chapterId: string): void
}

export function createStorySession(options: StorySessionOptions) {
  const { storyId } = options
  const workspace = useWorkspace()
  const userState = useUserState()

  /** The workspace and the kind of story, both fixed when the story opens. */
  const uid = ref<string | null>(null)
  const guest = ref(options.local)
  let backend: StoryBackend | null = null
  /** The page was left: a story not yet open stays closed, and nothing more is read into its working store. */
  let left = false

  const story = ref<FullStoryRecord | null>(null)
  const loading = ref(true)
  const saveState = ref<SaveState>('idle')
  const chip = computed(() => saveStateChip(saveState.value))
  const notice = ref<string | null>(null)
  /** Typed but not yet reported by the editor. */
  let dirty = false
  const lock = useStoryLock(storyId)
  const drafts = shallowRef(useStoryDrafts('', storyId))
  const offline = computed(() => drafts.value.offline.value)

  const chapterTitle = ref('')
  /** One entry per block of the open chapter (thousands in a long one): replaced whole, never changed in place. */
  const passStates = shallowRef<PassState[]>([])
  /** The open chapter is shown with block ids it is not stored under yet. */
  const restamped = ref(false)
  let base: ChapterBase | null = null
  /** Stops counting the words of the chapter shown before. */
  let stopCounting = () => {}

  const setSaveState = (state: SaveState) => { saveState.value = state }
  const backendSession = (): StoryBackendSession => ({
    uid: uid.value!, storyId, lock, story: () => story.value, setSaveState, notify: (text) => { notice.value = text },
  })

  function opened(): StoryBackend {
    if (!backend) throw new Error('The story is not open yet')
    return backend
  }

  // -------------------------------------------------------------------------------------------------------------------
  // Opening the story and its chapters

  /** Fixes the workspace and the backend; false when no workspace came in time. */
  async function decide(): Promise<boolean> {
    const known = computed(() => (options.local ? LOCAL_WORKSPACE : workspace.uid.value))
    if (!(await waitForValue(known, WORKSPACE_WAIT_MS)) || left) return false
    uid.value = known.value
    guest.value = options.local || workspace.isGuest.value
    if (guest.value) {
      backend = guestBackend(backendSession())
      return true
    }
    // The draft cache serves account stories only.
    if (userState.uid) drafts.value = useStoryDrafts(userState.uid, storyId)
    backend = accountBackend({ ...backendSession(), drafts: drafts.value, replay, loadComments: options.loadComments })
    return true
  }

  async function open(): Promise<void> {
    let releaseCacheWrites = () => {}
    try {
      if (!(await decide())) return
      // The draft cache's copy of what the server holds is written once the story and its first chapter are shown.
      releaseCacheWrites = drafts.value.holdBackgroundWrites()
      const u = uid.value!
      try {
        story.value = await opened().fetchStory()
      } catch (error) {
        story.value = null
        console.warn('story load failed:', error)
      }
      if (userState.uid) {
        void dismissMatching(userState.uid, (entry) =>
          entry.type === 'new-comment' && (entry as { story_id?: string }).story_id === storyId)
      }
      if (!story.value) {
        forgetLastStory(u, storyId)
        return
      }
      rememberLastStory(u, storyId)
      if (left) return
      await opened().prepare(story.value)
      if (lock.gateOnLoad(story.value.encryption)) return
      await options.beforeFirstChapter()
      if (!left) await showFirstChapter()
    } finally {
      loading.value = false
      releaseCacheWrites()
    }
  }

  async function showFirstChapter(): Promise<void> {
    const first = story.value?.segments[0]
    if (!first) return
    loader.selectedSegmentId.value = first.id
    await loader.loadChapter(first.id)
  }

  /** Opens every block's content, in block order. */
  async function openBlocks(blocks: ChapterDocBlock[]): Promise<NodeJSON[]> {
    const opened = await lock.openBlocks(blocks.map((block) => block.content))
    return opened.map((node, index) => underRowId(node, blocks[index]!.blockId))
  }

  /** The draft cache's writes in the background wait while a chapter opens: they go once the page has shown it. */
  async function loadChapterDoc(chapterId: string): Promise<ManuscriptDoc | null> {
    const releaseCacheWrites = drafts.value.holdBackgroundWrites()
    try {
      return await readChapterDoc(chapterId)
    } finally {
      releaseCacheWrites()
    }
  }

  async function readChapterDoc(chapterId: string): Promise<ManuscriptDoc | null> {
    let chapter: ChapterDoc
    let blocks: NodeJSON[]
    try {
      chapter = await opened().readChapter(chapterId)
      chapterTitle.value = story.value?.segments.find((entry) => entry.id === chapterId)?.title ?? ''
      blocks = await openBlocks(chapter.blocks)
    } catch (error) {
      if (!lock.isLockedError(error)) throw error
      lock.raiseGate()
      return null
    }
    let shown: ManuscriptDoc
    let baseDoc: ManuscriptDoc | null
    if (blocks.length === 0) {
      shown = restampBlockIds(EMPTY_DOC)
      baseDoc = shown
    } else {
      const joined = joinChapterBlocks(blocks)
      shown = joined.doc
      baseDoc = joined.needsRestamp ? null : joined.doc
    }
    // A chapter stored as one whole document is shown as blocks with new ids: it is unsaved until written as those.
    restamped.value = baseDoc === null
    base = { manifestId: chapter.manifestId, counter: chapter.counter, doc: baseDoc }
    passStates.value = chapter.blocks.map(({ blockId, passed, everPassed }) => ({ blockId, passed, everPassed }))
    stopCounting = countWordsWhenIdle(shown.content)
    return shown
  }

  const loader = useChapterLoader({
    canLoad: () => uid.value !== null,
    reset: () => {
      base = null
      stopCounting()
      passStates.value = []
      options.chapterReset()
    },
    flush,
    load: loadChapterDoc,
  })

  async function reloadChapter(chapterId: string): Promise<void> {
    await opened().forgetChapter(chapterId)
    await loader.loadChapter(chapterId)
  }

  // -------------------------------------------------------------------------------------------------------------------
  // The save lane

  async function preserveConflict(chapterId: string, doc: ManuscriptDoc): Promise<boolean> {
    try {
      const kept = await opened().preserveConflict(chapterId, doc)
      if (kept) notice.value = SAVE_CONFLICT_TEXT
      return kept
    } catch (error) {
      console.warn('conflict copy failed:', error)
      return false
    }
  }

  const road = createSaveRoad({
    base: () => base,
    setBase: (next) => { base = next },
    generation: () => loader.generation.value,
    chapterOf: loader.chapterOf,
    sealBlock: lock.sealBlock,
    saver: (chapterId) => opened().saver(chapterId),
    setState: setSaveState,
    isDirty: () => dirty,
    afterSave(chapterId, { order, changedIds, wordCount }) {
      const segment = story.value?.segments.find((entry) => entry.id === chapterId)
      if (segment) segment.word_count = wordCount
      passStates.value = statesAfterSave(passStates.value, order, changedIds)
    },
    preserveConflict,
    reload: reloadChapter,
    renameBlocksInEditor(renamed) {
      options.editor()?.runCommand((state, dispatch) => {
        const tr = state.tr
        state.doc.forEach((node, offset) => {
          const fresh = renamed.get(node.attrs.block_id)
          if (fresh) tr.setNodeMarkup(offset, undefined, { ...node.attrs, block_id: fresh })
        })
        dispatch?.(tr)
        return true
      })
    },
  })

  /** The editor reported typing: the chip says "Saving…" until the report's save is done. */
  function markTyping(): void {
    dirty = true
    saveState.value = 'saving'
  }

  // A report can come after the story was finished (typed while the status was being saved; the editor reports as
  // it is remounted read-only): it holds text typed before, so it is saved like any other.
  function report(doc: ManuscriptDoc, generation: number): void {
    if (!uid.value || !story.value) return
    saveState.value = 'saving'
    dirty = false
    void road.report(doc, generation, chapterWordCount(doc))
  }

  /** Stores the latest text: the editor reports at once, and the session waits for that save (its failure ignored). */
  async function flush(): Promise<void> {
    options.editor()?.flush()
    await road.settled()
  }

  /** A save that failed (the connection was gone and nothing could keep it) is tried again with the editor's text. */
  function retryFailedSave(): void {
    const shown = saveState.value === 'error' ? options.editor()?.getContent() : null
    if (shown) report(shown, loader.generation.value)
  }

  /**
   * Before the window closes or the app ends: stores the latest text, trying once more with the editor's text when a
   * save failed (the disk may have room again). Fails when it could not be stored, so the window stays open.
   */
  async function flushBeforeClose(): Promise<void> {
    await flush()
    retryFailedSave()
    await road.settled()
    if (saveState.value === 'error') throw new Error('The latest changes could not be saved.')
    // The offline copy of what the server accepted is written in the background; the app may not live to do it.
    await drafts.value.storeWaitingWrites()
  }

  function settleAsAfterSave(): void {
    saveState.value = dirty ? 'saving' : 'saved'
  }

  /** A whole document of a chapter stored against `head`, its blocks diffed against `prevDoc` (null: all new). */
  async function saveChapterDoc(
    chapterId: string, head: ChapterHead, prevDoc: ManuscriptDoc | null, doc: ManuscriptDoc, wordCount: number,
  ): Promise<SaverResult> {
    const { order, changed } = diffChapter(prevDoc, doc)
    const sealed = await Promise.all(changed.map(async (block) =>
      ({ blockId: block.blockId, wordCount: block.wordCount, content: await lock.sealBlock(block.node) })))
    return opened().saver(chapterId).save(order, sealed, head.manifestId, head.counter, wordCount)
  }

  /** The first save of a chapter the page has just made (front matter from a template, the new half of a split). */
  async function saveNewChapter(chapterId: string, doc: ManuscriptDoc, guestHead: ChapterHead): Promise<SaverResult> {
    const head = await opened().newChapterBase(chapterId, guestHead)
    return road.exclusive(() => saveChapterDoc(chapterId, head, null, doc, countWords(doc)))
  }

  /** The open chapter stored as `doc` (the first half of a split) against the base the saves before it left; null without one. */
  function saveOpenChapter(chapterId: string, doc: ManuscriptDoc, wordCount: number): Promise<SaverResult | null> {
    return road.exclusive(async () => {
      if (!base || loader.selectedSegmentId.value !== chapterId) return null
      const result = await saveChapterDoc(chapterId, base, base.doc, doc, wordCount)
      if (result.ok) base = { manifestId: result.manifestId, counter: result.counter, doc }
      return result
    })
  }

  // -------------------------------------------------------------------------------------------------------------------
  // The offline queue (account stories)

  /** A new working store from the server's packs, then the open chapter again; queued behind the saves in flight. */
  function replaceWorkingStore(): Promise<void> {
    if (guest.value || !story.value || left) return Promise.resolve()
    options.editor()?.flush()
    return road.exclusive(async () => {
      await opened().replaceWorkingStore(normalizeStatus(story.value!.status))
      if (loader.selectedSegmentId.value) await loader.loadChapter(loader.selectedSegmentId.value)
    })
  }

  /** Sends the offline queue. A conflict reloads the open chapter, unless the replay runs as part of loading it. */
  async function replay({ reloadOnConflict = true } = {}): Promise<ReplayOutcome> {
    if (!backend || backend.guest) return 'drained'
    const hadPending = drafts.value.hasPending.value
    const outcome = await backend.replayQueue()
    if (outcome === 'conflict') {
      saveState.value = 'error'
      const chapterId = loader.selectedSegmentId.value
      if (chapterId && reloadOnConflict) {
        options.editor()?.flush()
        void road.exclusive(() => reloadChapter(chapterId))
      }
    } else if (outcome === 'conflicts-preserved' || outcome === 'cuts-merged') {
      if (outcome === 'conflicts-preserved') notice.value = OFFLINE_CONFLICT_TEXT
      settleAsAfterSave()
      void replaceWorkingStore()
    } else if (outcome === 'drained' && hadPending) {
      settleAsAfterSave()
    }
    return outcome
  }

  // -------------------------------------------------------------------------------------------------------------------
  // The lock, protection and sharing (their dialogs report here)

  async function unlock(key: CryptoKey): Promise<void> {
    lock.adoptKey(key)
    await options.beforeFirstChapter()
    await showFirstChapter()
  }

  async function repairRecovery(key: CryptoKey): Promise<void> {
    const encryption = story.value?.encryption
    if (!userState.uid || !encryption || !story.value) return
    const repaired = await lock.repairRecovery(userState.uid, encryption, key)
    if (repaired && story.value) story.value.encryption = repaired
  }

  /** After protecting, changing or removing the password: every chapter was resealed, so the bases moved. */
  async function protectionChanged(encryption: FullStoryRecord['encryption'], key: CryptoKey | null): Promise<void> {
    if (!story.value) return
    story.value.encryption = encryption
    if (encryption && key) lock.adoptKey(key)
    if (!guest.value) {
      await opened().storyChanged(story.value)
      await replaceWorkingStore()
      return
    }
    const chapterId = loader.selectedSegmentId.value
    if (!chapterId) return
    await road.exclusive(async () => {
      // A chapter that cannot be read again keeps its base: its next save meets the conflict, and its text is kept.
      const reread = await opened().readChapter(chapterId).catch(() => null)
      if (reread && base && loader.selectedSegmentId.value === chapterId) base = { ...base, manifestId: reread.manifestId, counter: reread.counter }
    })
  }

  /** The share dialog's answer: the story record takes the new sharing state, and so does the draft cache. */
  function sharingChanged(sharedUids: string[], shareToken: string | null): void {
    if (!story.value) return
    story.value.shared_uids = sharedUids
    story.value.share_token = shareToken
    void backend?.storyChanged(story.value)
  }

  /**
   * The page is left: what it started for the offline copy stops; saves still on their way finish, and then the
   * backend lets go of what it holds (an account story's working store).
   */
  function leave(): void {
    left = true
    drafts.value.leave()
    void road.exclusive(async () => { await backend?.close() })
  }

  return {
    storyId, uid, guest, story, loading, saveState, chip, notice, lock, drafts, offline, loader, chapterTitle, passStates,
    restamped, open, report, markTyping, flush, flushBeforeClose, retryFailedSave, settleAsAfterSave, replay,
    reloadChapter, saveNewChapter, saveOpenChapter, unlock, repairRecovery, protectionChanged, sharingChanged, leave,
    isDirty: () => dirty,
    setSaveState,
    /** The open chapter's head as last loaded or saved. */
    base: () => base,
    setBase: (head: ChapterHead) => { if (base) base = { ...base, ...head } },
    exclusive: road.exclusive,
    settled: road.settled,
    firstBlock: (chapterId: string) => opened().firstBlock(chapterId),
    passRecorder: () => opened().passRecorder(),
    cacheSegment: (chapterId: string, entry: Parameters<StoryBackend['cacheSegment']>[1]) => backend?.cacheSegment(chapterId, entry),
    setPhase: (status: string) => backend?.setPhase(normalizeStatus(status)),
  }
}

export type StorySession = ReturnType<typeof createStorySession>

/** The session of the page's story, opened when the page mounts and kept safe while it is shown. */
export function useStorySession(options: StorySessionOptions): StorySession {
  const session = createStorySession(options)

  function onOnline(): void {
    session.retryFailedSave()
    void session.replay()
  }

  function onVisibility(): void {
    if (document.visibilityState === 'hidden') options.editor()?.flush()
  }

  /** Text typed but not yet stored anywhere: reported, being saved, or refused. */
  const hasUnsavedText = () => session.isDirty() || session.saveState.value === 'saving' || session.saveState.value === 'error'
  let stopWarningBeforeLeaving: (() => void) | undefined
  let unregisterBeforeClose: (() => void) | undefined

  watch(() => session.story.value?.status, (status, previous) => {
    if (status && previous) session.setPhase(status)
  })

  onMounted(() => {
    window.addEventListener('online', onOnline)
    document.addEventListener('visibilitychange', onVisibility)
    unregisterBeforeClose = registerBeforeClose(session.flushBeforeClose)
    stopWarningBeforeLeaving = warnBeforeLeaving(hasUnsavedText)
    void session.open()
  })

  onBeforeUnmount(() => {
    window.removeEventListener('online', onOnline)
    document.removeEventListener('visibilitychange', onVisibility)
    unregisterBeforeClose?.()
    stopWarningBeforeLeaving?.()
    options.editor()?.flush()
    session.leave()
  })

  return session
}
