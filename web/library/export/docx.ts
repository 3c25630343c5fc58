// Word export: one document, one section, every chapter after a page break, paragraphs in the story's style.

import {
  Document, ExternalHyperlink, HeadingLevel, LineRuleType, Packer, Paragraph, TextRun, UnderlineType,
  type IParagraphOptions, type IRunOptions, type ParagraphChild,
} from 'docx'
import { paragraphDocx, type NodeJSON, type ParagraphStyle } from '@library/model'
import type { ExportChapter } from './export-types'
import { exportDoc, textOf } from './export-doc'

const HEADINGS = [
  HeadingLevel.HEADING_1, HeadingLevel.HEADING_2, HeadingLevel.HEADING_3,
  HeadingLevel.HEADING_4, HeadingLevel.HEADING_5, HeadingLevel.HEADING_6,
] as const
const CODE_FONT = 'Courier New'
/** The left indent of quoted paragraphs, half an inch. */
const QUOTE_INDENT_TWIPS = 720
/**
 * Quoted paragraphs also carry Word's built-in "Quote" style, declared in the document: the indent alone reads
 * back as a plain paragraph, while Word and the app's own import know the style as a quotation.
 */
const QUOTE_STYLE = 'Quote'
const QUOTE_STYLE_DEFINITION = {
  id: QUOTE_STYLE, name: QUOTE_STYLE, basedOn: 'Normal', next: 'Normal', quickFormat: true,
  paragraph: { indent: { left: QUOTE_INDENT_TWIPS } },
}

type ParagraphLook = Pick<IParagraphOptions, 'alignment' | 'indent' | 'spacing'>

function paragraphLook(style: ParagraphStyle | null): ParagraphLook {
  if (!style) return {}
  const values = paragraphDocx(style)
  return {
    alignment: values.alignment,
    indent: { firstLine: values.indentTwips },
    spacing: { line: values.lineTwips, lineRule: LineRuleType.AUTO, after: values.afterTwips },
  }
}

function runOptions(node: NodeJSON): IRunOptions {
  const options: { -readonly [K in keyof IRunOptions]: IRunOptions[K] } = { text: node.text }
  for (const mark of node.marks ?? []) {
    switch (mark.type) {
      case 'strong': options.bold = true; break
      case 'em': options.italics = true; break
      case 'underline': options.underline = { type: UnderlineType.SINGLE }; break
      case 'strikethrough': options.strike = true; break
      case 'subscript': options.subScript = true; break
      case 'superscript': options.superScript = true; break
      case 'code': options.font = CODE_FONT; break
    }
  }
  return options
}

function runs(node: NodeJSON): ParagraphChild[] {
  const out: ParagraphChild[] = []
  for (const child of node.content ?? []) {
    if (child.type === 'hard_break') {
      out.push(new TextRun({ break: 1 }))
    } else if (child.type === 'text' && child.text) {
      const run = new TextRun(runOptions(child))
      const link = child.marks?.find((mark) => mark.type === 'link')
      out.push(link ? new ExternalHyperlink({ link: String(link.attrs?.href), children: [run] }) : run)
    }
  }
  return out
}

function convert(node: NodeJSON, look: ParagraphLook, quoted: boolean): Paragraph[] {
  const quoteIndent = quoted ? { indent: { left: QUOTE_INDENT_TWIPS } } : {}
  switch (node.type) {
    case 'paragraph':
      return [new Paragraph({ ...look, ...quoteIndent, ...(quoted ? { style: QUOTE_STYLE } : {}), children: runs(node) })]
    case 'heading': {
      const level = Math.min(Math.max(Math.trunc(Number(node.attrs?.level) || 1), 1), 6)
      return [new Paragraph({ heading: HEADINGS[level - 1], children: runs(node) })]
    }
    case 'blockquote':
      return (node.content ?? []).flatMap((child) => convert(child, look, true))
    case 'code_block':
      return textOf(node).split('\n').map((line) =>
        new Paragraph({ ...quoteIndent, children: [new TextRun({ text: line, font: CODE_FONT })] }))
    case 'horizontal_rule':
      return [new Paragraph({ thematicBreak: true })]
    default:
      return node.content ? [new Paragraph({ children: runs(node) })] : []
  }
}

/** The .docx of the chapters; regular chapters open with their title as Heading 1, front matter with nothing. */
export async function buildDocx(chapters: readonly ExportChapter[], style: ParagraphStyle | null | undefined): Promise<Blob> {
  const look = paragraphLook(style ?? null)
  const paragraphs: Paragraph[] = []
  chapters.forEach((chapter, index) => {
    const doc = exportDoc(chapter.content)
    if (!chapter.front_matter) {
      paragraphs.push(new Paragraph({ heading: HeadingLevel.HEADING_1, pageBreakBefore: index > 0, children: [new TextRun(chapter.title)] }))
    } else if (index > 0) {
      paragraphs.push(new Paragraph({ pageBreakBefore: true }))
    }
    for (const node of doc.content ?? []) paragraphs.push(...convert(node, look, false))
  })
  return Packer.toBlob(new Document({ styles: { paragraphStyles: [QUOTE_STYLE_DEFINITION] }, sections: [{ children: paragraphs }] }))
}
