// Pasted and dropped content is brought into the shape a chapter can store: every top-level node must be a paragraph,
// heading or blockquote, and links keep only the addresses the schema's link rule accepts.
import { Fragment, Slice, type Node, type Schema } from 'prosemirror-model'
import { isSafeLinkHref } from '@library/model/schema'

/** A code block's lines become paragraphs; a horizontal rule an empty paragraph; other nodes are rebuilt inside. */
function normalizeNode(node: Node, schema: Schema): Node[] {
  const paragraph = schema.nodes.paragraph!
  if (node.type.name === 'horizontal_rule') return [paragraph.create()]
  if (node.type.name === 'code_block') {
    return node.textContent.split('\n').map((line) => paragraph.create(null, line ? schema.text(line) : null))
  }
  if (node.isText) {
    const marks = node.marks.filter((mark) => mark.type.name !== 'link' || isSafeLinkHref(mark.attrs.href))
    return [node.mark(marks)]
  }
  if (node.isLeaf) return [node]
  return [node.copy(normalizeFragment(node.content, schema))]
}

function normalizeFragment(fragment: Fragment, schema: Schema): Fragment {
  const nodes: Node[] = []
  fragment.forEach((child) => nodes.push(...normalizeNode(child, schema)))
  return Fragment.from(nodes)
}

/**
 * Replaces horizontal rules and code blocks anywhere in the slice with paragraphs and drops unsafe links. The chapter
 * diff stores only paragraphs, headings and blockquotes at the top level, so a pasted rule or code block would
 * otherwise make every save of the chapter fail.
 */
export function normalizePastedSlice(slice: Slice, schema: Schema): Slice {
  return new Slice(normalizeFragment(slice.content, schema), slice.openStart, slice.openEnd)
}
