// The story lists: the library page and the navigation drawer's compact card.
export { statusChip, statusGroups, type StatusGroup } from './status-groups'
export { transferStory } from './story-transfer'
