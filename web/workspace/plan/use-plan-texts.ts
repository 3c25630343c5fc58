// The plan view's texts: every chapter's opened synopsis and notes, and the opening lines of its text. Both
// are read lazily, once per chapter, when the plan view opens, and kept for the page's life.
import { ref } from 'vue'
import type { NodeJSON } from '@library/model'
import { openingExcerpt } from './opening-excerpt'

export interface PlanText { synopsis: string, notes: string }

interface PlannedChapter { id: string, synopsis?: unknown, notes?: unknown }

export interface PlanTextsOptions {
  chapters: () => readonly PlannedChapter[]
  /** Plain text of a plain or sealed text. */
  openText: (value: unknown) => Promise<string>
  /** The opened block node of a stored block. */
  openBlock: (content: unknown) => Promise<NodeJSON>
  /** Stored content of the chapter's first block, or null when it has none. */
  firstBlock: (chapterId: string) => Promise<unknown>
}

const EMPTY_TEXT: PlanText = Object.freeze({ synopsis: '', notes: '' })

export function usePlanTexts(options: PlanTextsOptions) {
  const planText = ref<Record<string, PlanText>>({})
  /** The empty text for a chapter with nothing written; no entry while not yet read. */
  const planOpenings = ref<Record<string, string>>({})
  const reading = new Set<string>()

  async function readOpening(chapterId: string): Promise<string> {
    try {
      const content = await options.firstBlock(chapterId)
      if (content === null || content === undefined) return ''
      const node = await options.openBlock(content)
      return openingExcerpt(node.type === 'doc' ? node : { type: 'doc', content: [node] })
    } catch {
      return ''
    }
  }

  async function loadChapter(chapter: PlannedChapter): Promise<void> {
    if (!(chapter.id in planText.value)) {
      try {
        const [synopsis, notes] = await Promise.all([options.openText(chapter.synopsis ?? ''), options.openText(chapter.notes ?? '')])
        planText.value[chapter.id] = { synopsis, notes }
      } catch {
        // A text that cannot be opened leaves the card empty, and its chapter unread until the next opening.
        return
      }
    }
    if (!(chapter.id in planOpenings.value)) planOpenings.value[chapter.id] = await readOpening(chapter.id)
  }

  /** Reads what is not read yet, every chapter at once; a chapter already being read is left to that read. */
  async function load(): Promise<void> {
    await Promise.all(options.chapters().filter((chapter) => !reading.has(chapter.id)).map(async (chapter) => {
      reading.add(chapter.id)
      try {
        await loadChapter(chapter)
      } finally {
        reading.delete(chapter.id)
      }
    }))
  }

  const textFor = (chapterId: string): PlanText => planText.value[chapterId] ?? EMPTY_TEXT
  const openingFor = (chapterId: string): string | null => planOpenings.value[chapterId] ?? null

  function applyText(chapterId: string, patch: Partial<PlanText>): void {
    planText.value[chapterId] = { ...textFor(chapterId), ...patch }
  }

  function invalidateOpening(chapterId: string): void {
    delete planOpenings.value[chapterId]
  }

  return { planText, planOpenings, load, textFor, openingFor, applyText, invalidateOpening }
}
