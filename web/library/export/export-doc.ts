// The document an exporter writes: the stored chapter without the author's private marks (comments) and without
// link addresses that must never become clickable in a file the author hands on.

import { isSafeLinkHref, unwrapContent, type NodeJSON, type StoredContent } from '@library/model'

type Mark = NonNullable<NodeJSON['marks']>[number]

function keepMark(mark: Mark): boolean {
  if (mark.type === 'comment') return false
  return mark.type !== 'link' || isSafeLinkHref(mark.attrs?.href)
}

function clean(node: NodeJSON): NodeJSON {
  const out: NodeJSON = { ...node }
  if (node.marks) {
    const marks = node.marks.filter(keepMark)
    if (marks.length > 0) out.marks = marks
    else delete out.marks
  }
  if (node.content) out.content = node.content.map(clean)
  return out
}

/** The chapter document of stored content, cleaned for export; unreadable content throws the reader's sentence. */
export function exportDoc(content: StoredContent): NodeJSON {
  return clean(unwrapContent(content))
}

/** The text of a node and everything below it. */
export function textOf(node: NodeJSON): string {
  if (typeof node.text === 'string') return node.text
  return (node.content ?? []).map(textOf).join('')
}
