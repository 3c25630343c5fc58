// Cutting a converted Word document into chapters: by a marker rule (headings of one level, short bold lines)
// or at the top-level nodes the author picked by hand.

import type { ManuscriptDoc, NodeJSON } from '@library/model'

export type SplitRule = { mode: 'heading', level: 1 | 2 } | { mode: 'bold' } | { mode: 'none' }

/** One chapter of an import; its document has no block ids yet (they are given when it is first opened). */
export interface ImportedChapter {
  title: string
  doc: ManuscriptDoc
}

export type OutlineKind = 'heading1' | 'heading2' | 'quote' | 'bold' | 'paragraph' | 'other'

export interface OutlineRow {
  index: number
  kind: OutlineKind
  text: string
}

export const OUTLINE_ICONS: Readonly<Record<OutlineKind, string>> = {
  heading1: 'mdi-format-header-1',
  heading2: 'mdi-format-header-2',
  quote: 'mdi-format-quote-close',
  bold: 'mdi-format-bold',
  paragraph: 'mdi-text',
  other: 'mdi-shape-outline',
}

const MAX_BOLD_LINE = 80
const MAX_OUTLINE_TEXT = 120

export function nodeText(node: NodeJSON): string {
  if (typeof node.text === 'string') return node.text
  return (node.content ?? []).map(nodeText).join('')
}

const headingLevel = (node: NodeJSON): number => Number(node.attrs?.level ?? 1)

/** A chapter title set as a paragraph of bold text, no longer than a title would be. */
export function isShortBoldParagraph(node: NodeJSON): boolean {
  if (node.type !== 'paragraph' || !node.content?.length) return false
  const length = nodeText(node).trim().length
  if (length < 1 || length > MAX_BOLD_LINE) return false
  return node.content.every((child) => child.type !== 'text'
    || (child.text ?? '').trim() === ''
    || (child.marks ?? []).some((mark) => mark.type === 'strong'))
}

function isMarker(node: NodeJSON, rule: SplitRule): boolean {
  if (rule.mode === 'heading') return node.type === 'heading' && headingLevel(node) === rule.level
  if (rule.mode === 'bold') return isShortBoldParagraph(node)
  return false
}

const emptyParagraph = (): NodeJSON => ({ type: 'paragraph' })

function chapter(title: string | null, nodes: NodeJSON[], position: number): ImportedChapter {
  const trimmed = title?.trim()
  return {
    title: trimmed || `Chapter ${position}`,
    doc: { type: 'doc', content: nodes.length > 0 ? nodes : [emptyParagraph()] },
  }
}

const oneEmptyChapter = (): ImportedChapter[] => [chapter(null, [], 1)]

export function splitByRule(doc: ManuscriptDoc, rule: SplitRule): ImportedChapter[] {
  const chapters: ImportedChapter[] = []
  let title: string | null = null
  let nodes: NodeJSON[] = []
  const close = () => {
    // Blank material before the first marker is not a chapter of its own.
    if (title !== null || nodes.some((node) => nodeText(node).trim() !== '')) {
      chapters.push(chapter(title, nodes, chapters.length + 1))
    }
    title = null
    nodes = []
  }
  for (const node of doc.content) {
    if (isMarker(node, rule)) {
      close()
      title = nodeText(node)
    } else {
      nodes.push(node)
    }
  }
  close()
  return chapters.length > 0 ? chapters : oneEmptyChapter()
}

/** Chapters starting at each picked top-level index; a heading or bold line that opens one becomes its title. */
export function splitAtPicks(doc: ManuscriptDoc, picks: Iterable<number>): ImportedChapter[] {
  const count = doc.content.length
  const inner = [...new Set(picks)].filter((index) => index > 0 && index < count).sort((a, b) => a - b)
  const cuts = [0, ...inner, count]
  const chapters: ImportedChapter[] = []
  for (let i = 0; i + 1 < cuts.length; i++) {
    const stretch = doc.content.slice(cuts[i], cuts[i + 1])
    const first = stretch[0]
    const titled = first !== undefined && (first.type === 'heading' || isShortBoldParagraph(first))
    chapters.push(titled
      ? chapter(nodeText(first).trim(), stretch.slice(1), chapters.length + 1)
      : chapter(null, stretch, chapters.length + 1))
  }
  return chapters.length > 0 ? chapters : oneEmptyChapter()
}

function outlineKind(node: NodeJSON): OutlineKind {
  if (node.type === 'heading') return headingLevel(node) === 1 ? 'heading1' : 'heading2'
  if (node.type === 'blockquote') return 'quote'
  if (node.type === 'paragraph') return isShortBoldParagraph(node) ? 'bold' : 'paragraph'
  return 'other'
}

/** One row per top-level node, for picking chapter starts by hand. */
export function outlineRows(doc: ManuscriptDoc): OutlineRow[] {
  return doc.content.map((node, index) => ({
    index,
    kind: outlineKind(node),
    text: nodeText(node).trim().slice(0, MAX_OUTLINE_TEXT),
  }))
}

/** The indexes (above 0) of the nodes a rule treats as chapter starts: the first picks when switching to hand picking. */
export function markerIndexes(doc: ManuscriptDoc, rule: SplitRule): number[] {
  return doc.content.flatMap((node, index) => (index > 0 && isMarker(node, rule) ? [index] : []))
}
