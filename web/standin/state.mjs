// The stand-in's memory: everything the service keeps, in plain maps, gone when the process ends.
import { randomUUID } from 'node:crypto'
import { notFound } from './http.mjs'

export function createState({ releases = [], latestRelease = null } = {}) {
  return {
    /** uid -> {uid, email, created_at} */
    accounts: new Map(),
    /** uid -> ProfileRecord (with `friends`) */
    profiles: new Map(),
    /** uid -> NotificationRecord[] */
    notifications: new Map(),
    /** story id -> story (see service/stories.mjs) */
    stories: new Map(),
    /** dictionary id -> {owner_uid, record} */
    dictionaries: new Map(),
    /** report key -> {owner_uid, report} */
    feedback: new Map(),
    releases,
    latestRelease,
  }
}

/** Records the caller's account the first time a token of theirs is seen. */
export function ensureAccount(state, { uid, email }, now) {
  if (!state.accounts.has(uid)) state.accounts.set(uid, { uid, email, created_at: now })
  return state.accounts.get(uid)
}

export function profileOf(state, uid) {
  if (!state.profiles.has(uid)) state.profiles.set(uid, { friends: [] })
  return state.profiles.get(uid)
}

export function displayName(state, uid) {
  return state.profiles.get(uid)?.display_name ?? ''
}

export function notificationsOf(state, uid) {
  if (!state.notifications.has(uid)) state.notifications.set(uid, [])
  return state.notifications.get(uid)
}

export function notify(state, uid, type, fields, now) {
  const record = { id: randomUUID(), type, created_at: now, ...fields }
  notificationsOf(state, uid).push(record)
  return record
}

/** The story if `uid` owns it; anyone else gets the same 404 as for a story that does not exist. */
export function ownedStory(state, uid, storyId) {
  const story = state.stories.get(storyId)
  if (!story || story.owner_uid !== uid) throw notFound('Story not found')
  return story
}
