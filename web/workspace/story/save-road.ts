// The save road of the writing page: every change report of the editor becomes one chapter save, run in one
// serial lane with everything else that moves the chapter base, each against the base the previous one left.

import type { ManuscriptDoc, NodeJSON } from '@library/model'
import { SerialQueue } from '@shell/serial-queue'
import { diffChapter, withBlockIds } from './chapter-diff'
import type { SaveState } from './save-state'
import { takenBlockIds, type ChapterSaver, type SaverResult } from './savers'

/** The open chapter as last loaded or saved; `doc` is null when the stored chapter has to be written afresh. */
export interface ChapterBase {
  manifestId: string
  counter: number
  doc: ManuscriptDoc | null
}

export interface SavedEdit {
  order: string[]
  changedIds: string[]
  wordCount: number
}

export interface SaveRoadHooks {
  base(): ChapterBase | null
  setBase(base: ChapterBase): void
  /** The load generation of the chapter shown; a report of an earlier one belongs to a replaced editor. */
  generation(): number
  /** The chapter a load generation showed: a report is always that chapter's, whatever is shown by now. */
  chapterOf(generation: number): string | null
  sealBlock(node: NodeJSON): Promise<unknown>
  saver(chapterId: string): ChapterSaver
  setState(state: SaveState): void
  isDirty(): boolean
  afterSave(chapterId: string, edit: SavedEdit): void
  /** Keeps a document the store would not take; true when it is safely kept. */
  preserveConflict(chapterId: string, doc: ManuscriptDoc): Promise<boolean>
  /** Loads the chapter again from the store. */
  reload(chapterId: string): Promise<void>
  /** Gives blocks of the editor's document new ids (old id -> new id). */
  renameBlocksInEditor(renamed: ReadonlyMap<string, string>): void
}

function renameBlocks(doc: ManuscriptDoc, renamed: ReadonlyMap<string, string>): ManuscriptDoc {
  return {
    ...doc,
    content: doc.content.map((node) => {
      const id = node.attrs?.block_id
      const fresh = typeof id === 'string' ? renamed.get(id) : undefined
      return fresh ? { ...node, attrs: { ...node.attrs, block_id: fresh } } : node
    }),
  }
}

/** After a save: "offline" when only queued, "error" when refused, "saving" when the author typed meanwhile. */
export function stateAfterSave(result: Extract<SaverResult, { ok: true }>, dirty: boolean): SaveState {
  if (result.refused) return 'error'
  if (result.offline) return 'offline'
  return dirty ? 'saving' : 'saved'
}

export function createSaveRoad(hooks: SaveRoadHooks) {
  const lane = new SerialQueue()

  /** Runs a task once everything before it in the lane has settled; its failure does not stop the lane. */
  function exclusive<T>(task: () => Promise<T>): Promise<T> {
    return lane.run(task)
  }

  async function send(chapterId: string, doc: ManuscriptDoc, base: ChapterBase, wordCount: number) {
    const { order, changed } = diffChapter(base.doc, doc)
    const sealed = await Promise.all(changed.map(async ({ blockId, node, wordCount: words }) =>
      ({ blockId, wordCount: words, content: await hooks.sealBlock(node) })))
    const result = await hooks.saver(chapterId).save(order, sealed, base.manifestId, base.counter, wordCount)
    return { result, order, changedIds: changed.map((block) => block.blockId) }
  }

  async function saveReport(reported: ManuscriptDoc, generation: number, wordCount: number): Promise<void> {
    const chapterId = hooks.chapterOf(generation)
    if (!chapterId) {
      hooks.setState('error')
      return
    }
    // A late report of an editor a reload replaced holds text the reloaded chapter lacks: it is kept, not applied.
    if (generation !== hooks.generation()) {
      if (!(await hooks.preserveConflict(chapterId, reported))) hooks.setState('error')
      return
    }
    const base = hooks.base()
    if (!base) {
      hooks.setState('error')
      return
    }
    let doc = withBlockIds(base.doc, reported)
    let sent: Awaited<ReturnType<typeof send>>
    try {
      try {
        sent = await send(chapterId, doc, base, wordCount)
      } catch (error) {
        // Text pasted from another chapter, or brought back after its cut was saved: new ids, and once more.
        const taken = takenBlockIds(error)
        if (!taken || taken.length === 0) throw error
        const renamed = new Map(taken.map((id) => [id, crypto.randomUUID()]))
        doc = renameBlocks(doc, renamed)
        hooks.renameBlocksInEditor(renamed)
        sent = await send(chapterId, doc, base, wordCount)
      }
    } catch (error) {
      console.warn('chapter save failed:', error)
      hooks.setState('error')
      return
    }
    const { result, order, changedIds } = sent
    if (generation !== hooks.generation()) return
    if (!result.ok) {
      hooks.setState('error')
      // The author's text is kept before the stored chapter replaces it; if it cannot be kept, nothing is reloaded.
      if (await hooks.preserveConflict(chapterId, doc)) await hooks.reload(chapterId)
      return
    }
    hooks.setBase({ manifestId: result.manifestId, counter: result.counter, doc })
    hooks.afterSave(chapterId, { order, changedIds, wordCount })
    hooks.setState(stateAfterSave(result, hooks.isDirty()))
  }

  return {
    /**
     * Queues the save of a change report of the editor that load `generation` showed; it starts once every save and
     * pass action before it has settled.
     */
    report(doc: ManuscriptDoc, generation: number, wordCount: number): Promise<void> {
      return exclusive(() => saveReport(doc, generation, wordCount))
    },
    exclusive,
    /** Settles when everything queued so far has, failures included. */
    settled(): Promise<void> {
      return lane.settled()
    },
  }
}
