// Stories grouped by status, in the order both story lists show them.

import { STORY_STATUS_LABELS, isOpenPhase, normalizeStatus, type StoryStatus } from '@library/model'

export interface StatusGroup<T> {
  label: string
  stories: T[]
}

const GROUPS: readonly { label: string, holds: (status: StoryStatus) => boolean }[] = [
  { label: 'Works in Progress', holds: isOpenPhase },
  { label: 'Finished Works', holds: (status) => status === 'finished' },
  { label: 'Shelved Works', holds: (status) => status === 'shelved' },
]

/** The non-empty groups; each keeps the list's order. An unknown status reads as drafting. */
export function statusGroups<T extends { status: string }>(stories: readonly T[]): StatusGroup<T>[] {
  return GROUPS
    .map(({ label, holds }) => ({ label, stories: stories.filter((story) => holds(normalizeStatus(story.status))) }))
    .filter((group) => group.stories.length > 0)
}

/** The chip label of a status other than drafting, or null. */
export function statusChip(status: string): string | null {
  const normalized = normalizeStatus(status)
  return normalized === 'drafting' ? null : STORY_STATUS_LABELS[normalized]
}
