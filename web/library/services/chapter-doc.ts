// The chapter document and block edit as the story services hand them to the writing page.

import type { ChapterDocument } from '../storage/story-repository'
import type { StoryStatus } from '@library/model/statuses'

export interface ChapterDocBlock {
  blockId: string
  content: unknown
  revNo: number
  settled: boolean
  createdInPhase: StoryStatus
  passed: boolean
  everPassed: boolean
}

export interface ChapterDoc {
  manifestId: string
  counter: number
  blocks: ChapterDocBlock[]
}

export interface BlockEdit {
  order: string[]
  changed: { blockId: string, content: unknown, wordCount: number }[]
  baseManifestId: string
  baseCounter: number
}

/** The repository's chapter document with its members renamed; the per-block word count is dropped. */
export function toChapterDoc(document: ChapterDocument): ChapterDoc {
  return {
    manifestId: document.manifestId,
    counter: document.counter,
    blocks: document.blocks.map((block) => ({
      blockId: block.block_id,
      content: block.content,
      revNo: block.rev_no,
      settled: block.settled,
      createdInPhase: block.created_in_phase,
      passed: block.passed,
      everPassed: block.ever_passed,
    })),
  }
}

/** The edit as the repository takes it: exactly the members it reads from each changed block. */
export function editChanges(edit: BlockEdit) {
  return edit.changed.map(({ blockId, content, wordCount }) => ({ blockId, content, wordCount }))
}
