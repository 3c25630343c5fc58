// The document formats a story exports to, in the order the export menu lists them, and the download names.

import type { StoryExporter } from './export-types'
import { buildDocx } from './docx'
import { buildEpub } from './epub'
import { buildMarkdown } from './markdown'

export const STORY_EXPORTERS: readonly StoryExporter[] = Object.freeze([
  {
    id: 'docx', label: 'Word document (.docx)', icon: 'mdi-file-word-outline', extension: 'docx',
    build: (meta, chapters) => buildDocx(chapters, meta.paragraph_style),
  },
  {
    id: 'epub', label: 'EPUB (.epub)', icon: 'mdi-book-open-variant', subtitle: 'Works with Send to Kindle', extension: 'epub',
    build: (meta, chapters) => buildEpub(meta, chapters),
  },
  {
    id: 'markdown', label: 'Markdown (.md)', icon: 'mdi-language-markdown-outline', subtitle: 'Import & Split in Scrivener',
    extension: 'md', build: (_meta, chapters) => buildMarkdown(chapters),
  },
])

/** A file name any file system takes: runs of characters beyond ASCII letters, digits, "_", "." and "-" become "_". */
export function storyFileName(title: string | null | undefined, extension: string): string {
  return `${(title || 'story').replace(/[^A-Za-z0-9_.-]+/g, '_')}.${extension}`
}
