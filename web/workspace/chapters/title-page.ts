// The values of the live title-page fields: the story title, the words of the chapters (front matter does not
// count), the book metadata and the signed-in author's contact.

import { titlePageValue, type BookMeta, type Contact, type TitlePageContext } from '@library/model'
import type { SegmentRecord } from '@shell/api'
import { segmentGroups } from './chapter-order'

export function chapterWordTotal(segments: readonly Pick<SegmentRecord, 'kind' | 'word_count'>[]): number {
  return segmentGroups(segments).chapters.reduce((total, segment) => total + (segment.word_count ?? 0), 0)
}

export interface TitlePageSources {
  title(): string
  segments(): readonly Pick<SegmentRecord, 'kind' | 'word_count'>[]
  bookMeta(): BookMeta | null
  contact(): Contact | null
}

export function titlePageContext(sources: TitlePageSources): TitlePageContext {
  return {
    title: sources.title(),
    totalWords: chapterWordTotal(sources.segments()),
    bookMeta: sources.bookMeta() ?? {},
    contact: sources.contact(),
  }
}

/** The editor's resolver: (field, round) -> the field's text now. */
export function titlePageResolver(sources: TitlePageSources) {
  return (field: string, round: string | null) => titlePageValue(field, round, titlePageContext(sources))
}
