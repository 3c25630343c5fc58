// The story's two groups of segments, front matter and chapters, and the order changes the rail asks for. Every
// order it commits puts the whole front-matter group first.

import { computed, toValue, type MaybeRefOrGetter } from 'vue'
import type { SegmentRecord } from '@shell/api'

export interface SegmentGroups<T> {
  frontMatter: T[]
  chapters: T[]
}

/** Front matter = the "front-matter" segments; chapters = all others. Both keep the story order. */
export function segmentGroups<T extends Pick<SegmentRecord, 'kind'>>(segments: readonly T[]): SegmentGroups<T> {
  return {
    frontMatter: segments.filter((segment) => segment.kind === 'front-matter'),
    chapters: segments.filter((segment) => segment.kind !== 'front-matter'),
  }
}

/** The list the page writes: front matter first, then the chapters, each group in its own order. */
export function groupedOrder<T extends Pick<SegmentRecord, 'kind'>>(segments: readonly T[]): T[] {
  const { frontMatter, chapters } = segmentGroups(segments)
  return [...frontMatter, ...chapters]
}

export interface ChapterOrderOptions<T> {
  segments: MaybeRefOrGetter<readonly T[]>
  /** Receives the complete new segment list. */
  commit(next: T[]): Promise<void>
}

export function useChapterOrder<T extends Pick<SegmentRecord, 'id' | 'kind'>>({ segments, commit }: ChapterOrderOptions<T>) {
  const groups = computed(() => segmentGroups(toValue(segments)))
  const frontMatter = computed(() => groups.value.frontMatter)
  const chapters = computed(() => groups.value.chapters)

  /** Swaps a segment with its neighbour inside its own group; -1 is up, +1 down. */
  async function move(id: string, direction: -1 | 1): Promise<void> {
    const { frontMatter: front, chapters: rest } = groups.value
    const inFront = front.some((segment) => segment.id === id)
    const group = inFront ? [...front] : [...rest]
    const index = group.findIndex((segment) => segment.id === id)
    const neighbour = index + direction
    if (index < 0 || neighbour < 0 || neighbour >= group.length) return
    ;[group[index], group[neighbour]] = [group[neighbour]!, group[index]!]
    await commit(inFront ? [...group, ...rest] : [...front, ...group])
  }

  /** Moves the chapter at `from` to index `to` of the others (indexes inside the chapters group). */
  async function reorder(from: number, to: number): Promise<void> {
    const { frontMatter: front, chapters: rest } = groups.value
    const inside = (index: number) => Number.isInteger(index) && index >= 0 && index < rest.length
    if (from === to || !inside(from) || !inside(to)) return
    const next = [...rest]
    const [moved] = next.splice(from, 1)
    next.splice(to, 0, moved!)
    await commit([...front, ...next])
  }

  return { frontMatter, chapters, move, reorder }
}
