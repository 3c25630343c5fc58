// Word documents converted into manuscript documents: mammoth turns the .docx into HTML, the manuscript schema's
// own DOM parser turns that into a document (so its rules, such as the safe-link rule, apply to imports too).
// Nothing is unpacked before the archive has passed its size check.

import JSZip from 'jszip'
import { DOMParser as DocumentParser } from 'prosemirror-model'
import { manuscriptSchema, type ManuscriptDoc } from '@library/model'
import { checkDocxArchive } from './docx-archive'

export const EMPTY_DOCX = 'That .docx appears to be empty'

const WORD_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'

/** A text literal of mammoth's style-map syntax: quotes and backslashes escaped, so any style name matches itself. */
function styleLiteral(name: string): string {
  return `'${name.replace(/[\\']/g, '\\$&')}'`
}

export function docxStyleMap(headingStyle?: string): string[] {
  const map = [
    'u => u',
    "p[style-name='Quote'] => blockquote > p:fresh",
    "p[style-name='Intense Quote'] => blockquote > p:fresh",
  ]
  if (headingStyle) map.push(`p[style-name=${styleLiteral(headingStyle)}] => h1:fresh`)
  return map
}

async function docxToHtml(bytes: Uint8Array, headingStyle?: string): Promise<string> {
  await checkDocxArchive(bytes)
  const { default: mammoth } = await import('mammoth')
  // mammoth's Node entry reads `buffer`, its browser build `arrayBuffer`; both take the same bytes.
  const input = { buffer: bytes, arrayBuffer: bytes } as unknown as Parameters<typeof mammoth.convertToHtml>[0]
  // Its messages (unmapped styles and the like) say nothing the author can act on.
  const { value } = await mammoth.convertToHtml(input, { styleMap: docxStyleMap(headingStyle), externalFileAccess: false })
  return value
}

/** The document of a .docx; with `headingStyle`, paragraphs of that style become top-level headings too. */
export async function docxToDoc(bytes: Uint8Array, headingStyle?: string): Promise<ManuscriptDoc> {
  const html = await docxToHtml(bytes, headingStyle)
  const page = new DOMParser().parseFromString(`<div>${html}</div>`, 'text/html')
  const root = page.body.firstElementChild
  if (!root || root.childElementCount === 0) throw new Error(EMPTY_DOCX)
  return DocumentParser.fromSchema(manuscriptSchema).parse(root).toJSON() as ManuscriptDoc
}

export interface DocxStyle {
  id: string
  name: string
}

// Read by namespace and local name, element by element: Word parts may bind the namespace to any prefix, and not
// every DOM implements the namespace-aware lookups fully.
function wordElements(root: ParentNode, name: string): Element[] {
  return Array.from(root.querySelectorAll('*')).filter((element) => element.namespaceURI === WORD_NS && element.localName === name)
}

function wordAttribute(element: Element, name: string): string | null {
  const qualified = `${element.prefix}:${name}`
  const attribute = Array.from(element.attributes).find((candidate) =>
    (candidate.namespaceURI === WORD_NS && candidate.localName === name) || candidate.name === qualified)
  return attribute?.value ?? null
}

const XML_ENTITIES: Readonly<Record<string, string>> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" }
const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&')

function decodeXmlText(text: string): string {
  return text.replace(/&(?:#x([0-9a-f]+)|#(\d+)|(amp|lt|gt|quot|apos));/gi, (entity, hex?: string, decimal?: string, name?: string) => {
    if (hex) return String.fromCodePoint(parseInt(hex, 16))
    if (decimal) return String.fromCodePoint(Number(decimal))
    return XML_ENTITIES[name!.toLowerCase()] ?? entity
  })
}

/**
 * The `w:val` of every paragraph-style reference in the document part. The part holds the whole manuscript, so it
 * is scanned as text rather than built into a DOM; the namespace's prefix is read from the part itself.
 */
function usedStyleIds(documentXml: string): Set<string> {
  const found = new RegExp(`xmlns:([\\w.-]+)="${escapeRegExp(WORD_NS)}"`).exec(documentXml)?.[1]
  if (!found) return new Set()
  const prefix = escapeRegExp(found)
  const reference = new RegExp(`<${prefix}:pStyle\\s[^>]*?\\b${prefix}:val=(?:"([^"]*)"|'([^']*)')`, 'g')
  const ids = new Set<string>()
  for (const [, double, single] of documentXml.matchAll(reference)) ids.add(decodeXmlText(double ?? single ?? ''))
  return ids
}

/** The paragraph styles the document's text uses, in the order of its styles part; none when it cannot be read. */
export async function listDocxParagraphStyles(bytes: Uint8Array): Promise<DocxStyle[]> {
  try {
    await checkDocxArchive(bytes)
    const zip = await JSZip.loadAsync(bytes)
    const stylesXml = await zip.file('word/styles.xml')?.async('string')
    const documentXml = await zip.file('word/document.xml')?.async('string')
    if (stylesXml === undefined || documentXml === undefined) return []
    const used = usedStyleIds(documentXml)
    const parser = new DOMParser()
    const stylesPart = parser.parseFromString(stylesXml, 'application/xml')
    const styles: DocxStyle[] = []
    for (const style of wordElements(stylesPart, 'style')) {
      const id = wordAttribute(style, 'styleId')
      if (wordAttribute(style, 'type') !== 'paragraph' || !id || !used.has(id)) continue
      const nameElement = wordElements(style, 'name')[0]
      styles.push({ id, name: (nameElement && wordAttribute(nameElement, 'val')) || id })
    }
    return styles
  } catch {
    return []
  }
}
