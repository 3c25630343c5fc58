// The proofreading pass on the writing page: the caret block, approvals withdrawn by edits, the pass actions that
// store approvals (one at a time with the page's saves, each against the base the previous one left), navigation,
// and what the bar, the status bar, the rail and the legend show.

import { computed, ref, watch, type Ref } from 'vue'
import { countWords, type ChapterPack, type ManuscriptDoc, type StoryStatus } from '@library/model'
import type { SegmentRecord } from '@shell/api'
import type { SaveState } from '@workspace/story/save-state'
import type { ChapterHeadRef, PassMode, PassRecorder } from './pass-recorders'
import {
  chapterPassCounts, isPassOn, neighbourBlock, nextUnapprovedBlock, passProgress, passStatusMap, storyProofSummary,
  withdrawApprovals, type Direction, type PassState,
} from './pass-states'
import { hasSeenProofLegend, markProofLegendSeen } from './proof-hints'

/** What the pass needs of the open editor. */
export interface ProofEditor {
  selectionBlockIds(): string[]
  currentBlockId(): string | null
  focusBlock(blockId: string): void
  blurEditor(): void
  getContent(): ManuscriptDoc | null
}

export interface ProofreadingOptions {
  status(): StoryStatus | string | null | undefined
  /** The page's pass states of the open chapter. */
  states: Ref<PassState[]>
  /** The open chapter's id, or null. */
  chapterId(): string | null
  /** Every segment of the story (the summary leaves front matter out). */
  segments(): readonly SegmentRecord[]
  /** The open chapter's base; null while no chapter is loaded. */
  base(): ChapterHeadRef | null
  /** Moves the base to the head the recorded passes left. */
  setBase(head: ChapterHeadRef): void
  /** False without a workspace uid or a story. */
  ready(): boolean
  editor(): ProofEditor | null
  /** The page's flush: the editor's pending report is saved first. */
  flush(): Promise<void>
  /** Runs a task in the page's one lane of saves. */
  exclusive<T>(task: () => Promise<T>): Promise<T>
  recorder(): PassRecorder
  setSaveState(state: SaveState): void
  isDirty(): boolean
  isGuest(): boolean
  cacheSegment(chapterId: string, entry: { pack: ChapterPack, manifestId: string, counter: number }): unknown
  /** Loads the chapter again from the store (an account chapter leaves the working store first). */
  reloadChapter(chapterId: string): Promise<void>
  isLockedError(error: unknown): boolean
  raiseGate(): void
}

export function useProofreading(options: ProofreadingOptions) {
  const { states } = options
  const caretBlock = ref<string | null>(null)
  /** Set after the last block was approved: no current-block highlight until the editor has the focus again. */
  const suppressed = ref(false)
  const legendOpen = ref(false)
  const resetOpen = ref(false)

  const passOn = computed(() => isPassOn(options.status()))
  const statusMap = computed(() => (passOn.value ? passStatusMap(states.value) : undefined))
  const progress = computed(() => passProgress(states.value))
  const stateOf = (blockId: string) => states.value.find((state) => state.blockId === blockId)

  const barProps = computed(() => ({
    ...progress.value,
    prevId: neighbourBlock(states.value, caretBlock.value, -1),
    nextId: neighbourBlock(states.value, caretBlock.value, 1),
    prevUnapprovedId: nextUnapprovedBlock(states.value, caretBlock.value, -1),
    nextUnapprovedId: nextUnapprovedBlock(states.value, caretBlock.value, 1),
    passed: caretBlock.value !== null && stateOf(caretBlock.value)?.passed === true,
    hasCaret: caretBlock.value !== null,
  }))

  /** The status bar's figures while the pass is on, else null. */
  const proofProgress = computed(() => (passOn.value ? progress.value : null))
  const storyProof = computed(() => (passOn.value
    ? storyProofSummary(options.segments().filter((segment) => segment.kind !== 'front-matter'))
    : null))

  // The rail's chips and the story summary follow the open chapter's states at once. States cleared for a
  // load belong to no chapter yet, so they leave the counters alone.
  watch(states, (current) => {
    const chapterId = options.chapterId()
    const segment = chapterId && options.base() ? options.segments().find((entry) => entry.id === chapterId) : undefined
    if (segment) Object.assign(segment, chapterPassCounts(current))
  })

  // The legend opens by itself the first time this browser profile meets the pass.
  watch(passOn, (on) => {
    if (!on || hasSeenProofLegend()) return
    legendOpen.value = true
    markProofLegendSeen()
  }, { immediate: true })

  function readCaret(): void {
    caretBlock.value = options.editor()?.currentBlockId() ?? null
  }

  function onSelectionChange(): void {
    if (!suppressed.value) readCaret()
  }

  function onEditorFocus(): void {
    suppressed.value = false
    readCaret()
  }

  function onBlocksChanged(blockIds: readonly string[]): void {
    if (passOn.value) states.value = withdrawApprovals(states.value, blockIds)
  }

  async function record(mode: PassMode, chapterId: string, base: ChapterHeadRef, blockIds: string[]): Promise<void> {
    options.setSaveState('saving')
    const segment = options.segments().find((entry) => entry.id === chapterId)
    const shown = options.editor()?.getContent()
    const wordCount = segment?.word_count ?? (shown ? countWords(shown) : 0)
    try {
      const outcome = await options.recorder().record(mode, chapterId, blockIds, base, wordCount)
      if (!outcome.ok) {
        options.setSaveState('error')
        await options.reloadChapter(chapterId)
        return
      }
      const { manifestId, counter } = outcome
      if (manifestId !== undefined && counter !== undefined) {
        options.setBase({ manifestId, counter })
        if (!options.isGuest() && outcome.pack) await options.cacheSegment(chapterId, { pack: outcome.pack, manifestId, counter })
      }
      const acted = new Set(blockIds)
      states.value = states.value.map((state) => {
        if (mode === 'mark') return acted.has(state.blockId) ? { ...state, passed: true, everPassed: true } : state
        const everPassed = outcome.everPassed.get(state.blockId)
        return everPassed === undefined ? state : { ...state, passed: false, everPassed }
      })
      options.setSaveState(options.isDirty() ? 'saving' : 'saved')
    } catch (error) {
      // Passes stored before the failure stay stored; the page keeps its states and base until the next load.
      console.warn('proofreading marks not saved:', error)
      options.setSaveState('error')
      if (options.isLockedError(error)) options.raiseGate()
      else if (!options.isGuest()) await options.reloadChapter(chapterId)
    }
  }

  /** Stores approvals ("mark") or withdraws them ("unmark") for the given blocks of the open chapter. */
  async function passAction(mode: PassMode, blockIds: readonly string[]): Promise<void> {
    const possible = () => passOn.value && options.ready() && options.chapterId() !== null && options.base() !== null
    if (!possible()) return
    await options.flush()
    if (!possible()) return
    await options.exclusive(async () => {
      const chapterId = options.chapterId()
      const base = options.base()
      if (!passOn.value || !chapterId || !base) return
      const acting = blockIds.filter((id) => (mode === 'mark' ? stateOf(id)?.passed !== true : stateOf(id)?.passed === true))
      if (acting.length === 0) return
      await record(mode, chapterId, { manifestId: base.manifestId, counter: base.counter }, acting)
    })
  }

  /** Shift-Mod-p and the bar's mark button: approve and move on, or withdraw when every block is approved. */
  async function markProofread(blockIds: readonly string[], advance: boolean): Promise<void> {
    if (!passOn.value) return
    if (blockIds.length > 0 && blockIds.every((id) => stateOf(id)?.passed === true)) {
      await passAction('unmark', blockIds)
      return
    }
    const target = advance ? nextUnapprovedBlock(states.value, caretBlock.value, 1) : null
    await passAction('mark', blockIds)
    if (!advance) return
    const editor = options.editor()
    if (target) {
      editor?.focusBlock(target)
      return
    }
    suppressed.value = true
    caretBlock.value = null
    editor?.blurEditor()
  }

  function markFromBar(): Promise<void> {
    return markProofread(options.editor()?.selectionBlockIds() ?? [], true)
  }

  /** Shift-Mod-] and Shift-Mod-[: to the next block needing attention, in any status. */
  function navigate(direction: Direction): void {
    const target = nextUnapprovedBlock(states.value, caretBlock.value, direction)
    if (target) options.editor()?.focusBlock(target)
  }

  function focusBlock(blockId: string): void {
    options.editor()?.focusBlock(blockId)
  }

  function markAll(): Promise<void> {
    return passAction('mark', states.value.filter((state) => !state.passed).map((state) => state.blockId))
  }

  function confirmReset(): Promise<void> {
    resetOpen.value = false
    return passAction('unmark', states.value.filter((state) => state.passed).map((state) => state.blockId))
  }

  return {
    passOn, statusMap, showCurrentBlock: computed(() => !suppressed.value), caretBlock, barProps, proofProgress,
    storyProof, legendOpen, resetOpen, onSelectionChange, onEditorFocus, onBlocksChanged, markProofread, markFromBar,
    navigate, focusBlock, markAll, confirmReset,
  }
}

export type Proofreading = ReturnType<typeof useProofreading>
