// Keeps story databases by story id, together with the workspace's story order.

import type { StoryDbDriver } from './driver'

export interface OpenStoryDb {
  driver: StoryDbDriver
  close(): Promise<void>
}

export interface StoryBackend {
  /** A driver over the story's database, created empty when there is none. */
  open(id: string): Promise<OpenStoryDb>
  /** Records the id in the story order when it is not there yet. */
  commit(id: string): Promise<void>
  /** Ids of the story order that still have a database, then the others. */
  list(): Promise<string[]>
  /** Deletes the database and takes the id out of the story order; the caller closes it first. */
  remove(id: string): Promise<void>
}

/** Keeps the text members of a stored story order, each once, in order. */
export function orderIds(value: unknown): string[] {
  if (!Array.isArray(value)) return []
  return [...new Set(value.filter((id): id is string => typeof id === 'string'))]
}

/** The order's ids that still exist, then the existing ids the order does not name, in the order found. */
export function listInOrder(order: readonly string[], existing: readonly string[]): string[] {
  const present = new Set(existing)
  const kept = order.filter((id) => present.has(id))
  const known = new Set(kept)
  return [...kept, ...existing.filter((id) => !known.has(id))]
}
