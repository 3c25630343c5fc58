// The chapters a document exporter receives: each live chapter's current text as one document, with the
// title-page fields written out as the text they show.

import {
  EMPTY_DOC, restampBlockIds, wrapContent, type NodeJSON, type StoryBundle,
} from '@library/model'
import type { ExportChapter } from '@library/export'
import type { MetaResolver } from '@workspace/editor/metaField'
import { assemblePackDoc } from '@workspace/story/chapter-diff'

function resolveNode(node: NodeJSON, resolve: MetaResolver): NodeJSON | null {
  if (node.type === 'metaField') {
    const value = resolve(String(node.attrs?.field ?? ''), (node.attrs?.round as string | null | undefined) ?? null)
    if (!value) return null
    return node.marks ? { type: 'text', text: value, marks: node.marks } : { type: 'text', text: value }
  }
  if (!node.content) return node
  const content = node.content.map((child) => resolveNode(child, resolve)).filter((child): child is NodeJSON => child !== null)
  const out: NodeJSON = { ...node, content }
  if (content.length === 0) delete out.content
  return out
}

/** Every `metaField` atom as a text node of its value, or gone when the value is empty. */
export function resolveTitlePageFields(doc: NodeJSON, resolve: MetaResolver): NodeJSON {
  return resolveNode(doc, resolve) ?? { type: 'doc' }
}

/** The bundle's chapters in order, opened concurrently; a chapter with nothing left is one empty paragraph. */
export function exportChapters(
  bundle: StoryBundle, openBlock: (content: unknown) => Promise<NodeJSON>, resolve: MetaResolver,
): Promise<ExportChapter[]> {
  return Promise.all(bundle.chapters.map(async (chapter) => {
    const doc = await assemblePackDoc(chapter.pack, openBlock, {
      onMissingRevision: 'skip',
      emptyDoc: () => restampBlockIds(EMPTY_DOC),
    })
    return {
      title: chapter.title,
      front_matter: chapter.kind === 'front-matter',
      content: wrapContent(resolveTitlePageFields(doc, resolve)),
    }
  }))
}
