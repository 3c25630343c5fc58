// Markdown export: the published default serializer, plus the manuscript's own marks, one "#" heading per chapter.

import { MarkdownSerializer, defaultMarkdownSerializer } from 'prosemirror-markdown'
import { Node as PmNode } from 'prosemirror-model'
import { manuscriptSchema } from '@library/model'
import type { ExportChapter } from './export-types'
import { exportDoc } from './export-doc'

export const MARKDOWN_MIME = 'text/markdown'

const textMark = (open: string, close: string) => ({ open, close, mixable: true, expelEnclosingWhitespace: true })

const serializer = new MarkdownSerializer(defaultMarkdownSerializer.nodes, {
  ...defaultMarkdownSerializer.marks,
  strikethrough: textMark('~~', '~~'),
  subscript: textMark('~', '~'),
  superscript: textMark('^', '^'),
  underline: textMark('<u>', '</u>'),
  comment: { open: '', close: '', mixable: true },
})

/** A chapter title fit for one "# " heading: on one line, without heading marks of its own. */
export function markdownTitle(title: string): string {
  return title.replace(/\s+/g, ' ').trim().replace(/^#+\s*/, '').trim() || 'Untitled'
}

function chapterMarkdown(chapter: ExportChapter): string {
  const body = serializer.serialize(PmNode.fromJSON(manuscriptSchema, exportDoc(chapter.content)))
  if (chapter.front_matter) return `${body.trimEnd()}\n\n---`
  return `# ${markdownTitle(chapter.title)}\n\n${body}`
}

export async function buildMarkdown(chapters: readonly ExportChapter[]): Promise<Blob> {
  const text = chapters.map(chapterMarkdown).join('\n\n').replace(/\n{3,}/g, '\n\n').trimEnd()
  return new Blob([`${text}\n`], { type: MARKDOWN_MIME })
}
