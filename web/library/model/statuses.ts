// Story statuses (the story's `status`, the story file's `phase`) and the small rules built on them.

export const StoryStatus = {
  DRAFTING: 'drafting',
  PROOFREADING: 'proofreading',
  EDITING: 'editing',
  REVIEWING: 'reviewing',
  FINISHED: 'finished',
  SHELVED: 'shelved',
} as const
export type StoryStatus = typeof StoryStatus[keyof typeof StoryStatus]

const STATUSES: readonly StoryStatus[] = Object.values(StoryStatus)

export const STORY_STATUS_LABELS: Readonly<Record<StoryStatus, string>> = {
  drafting: 'Drafting',
  proofreading: 'Proofreading',
  editing: 'Editing',
  reviewing: 'Reviewing',
  finished: 'Finished',
  shelved: 'Shelved',
}

/** Statuses written by older versions, and what they read as. */
export const LEGACY_STATUSES: Readonly<Record<string, StoryStatus>> = { 'in-progress': 'drafting' }

function isStatusValue(value: unknown): value is StoryStatus {
  return typeof value === 'string' && (STATUSES as readonly string[]).includes(value)
}

function isLegacyStatus(value: unknown): value is string {
  return typeof value === 'string' && Object.hasOwn(LEGACY_STATUSES, value)
}

export function isKnownStatus(value: unknown): boolean {
  return isStatusValue(value) || isLegacyStatus(value)
}

export function normalizeStatus(value: unknown): StoryStatus {
  if (isLegacyStatus(value)) return LEGACY_STATUSES[value]!
  return isStatusValue(value) ? value : StoryStatus.DRAFTING
}

/** The author may pick every status but "reviewing". */
export function isSelectableStatus(status: StoryStatus): boolean {
  return status !== StoryStatus.REVIEWING
}

export function isOpenPhase(status: StoryStatus): boolean {
  return status !== StoryStatus.FINISHED && status !== StoryStatus.SHELVED
}

export function phaseOptions(): { value: StoryStatus, title: string, selectable: boolean }[] {
  return STATUSES.map((value) => ({ value, title: STORY_STATUS_LABELS[value], selectable: isSelectableStatus(value) }))
}

/** Whole percent of part in total, halves rounded up, capped at 100; 0 when there is no total. */
export function percentOf(part: number, total: number): number {
  if (!(total > 0)) return 0
  return Math.min(100, Math.round((part / total) * 100))
}

/** Outside drafting, a replaced block revision is kept rather than edited in place. */
export function keepsRevisionHistory(phase: StoryStatus): boolean {
  return phase !== StoryStatus.DRAFTING
}
