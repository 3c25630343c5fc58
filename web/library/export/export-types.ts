// What the story page hands to a document exporter: the story's title-page facts once, and every live chapter as one
// whole document.

import type { ParagraphStyle, StoredContent } from '@library/model'

export interface ExportMeta {
  /** The story title; "Untitled Story" when the story has none. */
  title: string
  author?: string | null
  paragraph_style?: ParagraphStyle | null
  /** Only the EPUB exporter reads it; "en" without one. */
  language?: string
}

export interface ExportChapter {
  /** The chapter's own title, without the numbering pattern. */
  title: string
  front_matter: boolean
  /** The whole chapter document with its title-page fields already resolved to text. */
  content: StoredContent
}

export interface StoryExporter {
  id: 'docx' | 'epub' | 'markdown'
  label: string
  icon: string
  subtitle?: string
  extension: string
  build: (meta: ExportMeta, chapters: readonly ExportChapter[]) => Promise<Blob>
}
