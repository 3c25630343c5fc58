// What the writing page's bars show that changes with every save. They read it through getters: a save then redraws
// the bar that shows it, not the page around the bar (and with the page, the editor it holds).
import type { SaveChip } from '@workspace/story/save-state'

export interface StatusReadings {
  readonly chip: SaveChip | null
  readonly totalWords: number
  /** Per cent of the story's word goal reached. */
  readonly wordProgress: number
}
