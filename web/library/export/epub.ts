// EPUB 3 export: a package of one XHTML file per chapter, a navigation document and a small style sheet, zipped
// with the uncompressed "mimetype" entry first as reading systems require.

import JSZip from 'jszip'
import { DOMSerializer, Node as PmNode } from 'prosemirror-model'
import { manuscriptSchema, paragraphCss, type ParagraphStyle } from '@library/model'
import type { ExportChapter, ExportMeta } from './export-types'
import { exportDoc } from './export-doc'

export const EPUB_MIME = 'application/epub+zip'

const XML_DECLARATION = '<?xml version="1.0" encoding="utf-8"?>'
const HTML_OPEN = '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">'
/** Elements that are written self-closed when empty; any other element always gets its end tag. */
const VOID_ELEMENTS = new Set(['br', 'hr', 'img'])
// Characters XML 1.0 does not allow at all; a pasted control character must not make the whole book unreadable.
// eslint-disable-next-line no-control-regex -- control characters are exactly what it looks for
const NOT_XML = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g

export function escapeXml(text: string): string {
  return text.replace(NOT_XML, '').replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;')
}

/** Lines indented by two spaces per level. */
function lines(...rows: [number, string][]): string {
  return rows.map(([level, text]) => `${'  '.repeat(level)}${text}\n`).join('')
}

/** A rendered DOM node as XML: attribute values and text escaped, void elements self-closed. */
function toXml(node: Node): string {
  if (node.nodeType === node.TEXT_NODE) return escapeXml(node.textContent ?? '')
  const children = Array.from(node.childNodes).map(toXml).join('')
  if (node.nodeType !== node.ELEMENT_NODE) return children
  const element = node as Element
  const name = element.localName
  const attributes = Array.from(element.attributes).map((attribute) => ` ${attribute.name}="${escapeXml(attribute.value)}"`).join('')
  if (children === '' && VOID_ELEMENTS.has(name)) return `<${name}${attributes}/>`
  return `<${name}${attributes}>${children}</${name}>`
}

/** The chapter's blocks rendered by the manuscript schema's own DOM rules, one XML line per top-level block. */
function chapterBody(chapter: ExportChapter): string[] {
  const doc = PmNode.fromJSON(manuscriptSchema, exportDoc(chapter.content))
  const fragment = DOMSerializer.fromSchema(manuscriptSchema).serializeFragment(doc.content, { document })
  return Array.from(fragment.childNodes).map(toXml)
}

function containerXml(): string {
  return XML_DECLARATION + '\n' + lines(
    [0, '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'],
    [1, '<rootfiles>'],
    [2, '<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'],
    [1, '</rootfiles>'],
    [0, '</container>'],
  )
}

interface PackageFacts {
  identifier: string
  modified: string
  language: string
  title: string
  author: string | null
  chapterCount: number
}

function contentOpf(facts: PackageFacts): string {
  const numbers = Array.from({ length: facts.chapterCount }, (_, index) => index + 1)
  return XML_DECLARATION + '\n' + lines(
    [0, `<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="pub-id" xml:lang="${escapeXml(facts.language)}">`],
    [1, '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'],
    [2, `<dc:identifier id="pub-id">${escapeXml(facts.identifier)}</dc:identifier>`],
    [2, `<dc:title>${escapeXml(facts.title)}</dc:title>`],
    [2, `<dc:language>${escapeXml(facts.language)}</dc:language>`],
    ...(facts.author ? [[2, `<dc:creator>${escapeXml(facts.author)}</dc:creator>`] as [number, string]] : []),
    [2, `<meta property="dcterms:modified">${facts.modified}</meta>`],
    [1, '</metadata>'],
    [1, '<manifest>'],
    [2, '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>'],
    [2, '<item id="css" href="style.css" media-type="text/css"/>'],
    ...numbers.map((n): [number, string] => [2, `<item id="ch${n}" href="chapter-${n}.xhtml" media-type="application/xhtml+xml"/>`]),
    [1, '</manifest>'],
    [1, '<spine>'],
    ...numbers.map((n): [number, string] => [2, `<itemref idref="ch${n}"/>`]),
    [1, '</spine>'],
    [0, '</package>'],
  )
}

function navXhtml(title: string, chapters: readonly ExportChapter[]): string {
  return XML_DECLARATION + '\n' + lines(
    [0, '<!DOCTYPE html>'],
    [0, HTML_OPEN],
    [1, '<head>'],
    [2, `<title>${escapeXml(title)}</title>`],
    [1, '</head>'],
    [1, '<body>'],
    [2, '<nav epub:type="toc">'],
    [3, '<h1>Contents</h1>'],
    [3, '<ol>'],
    ...chapters.map((chapter, index): [number, string] =>
      [4, `<li><a href="chapter-${index + 1}.xhtml">${escapeXml(chapter.title)}</a></li>`]),
    [3, '</ol>'],
    [2, '</nav>'],
    [1, '</body>'],
    [0, '</html>'],
  )
}

function styleCss(style: ParagraphStyle | null | undefined): string {
  const rules = [
    'body { font-family: serif; line-height: 1.5; margin: 1em; }',
    'h1 { text-align: center; margin: 2em 0 1em; }',
    'blockquote { border-left: 3px solid #999; margin-left: 0; padding-left: 1em; color: #444; }',
    'code, pre { font-family: monospace; }',
  ]
  if (style) {
    const css = paragraphCss(style)
    rules.push(`p { text-indent: ${css.indent}; line-height: ${css.lineHeight}; margin: 0 0 ${css.spacing}; text-align: ${css.align}; }`)
  }
  return rules.map((rule) => `${rule}\n`).join('')
}

function chapterXhtml(chapter: ExportChapter): string {
  const title = escapeXml(chapter.title)
  return XML_DECLARATION + '\n' + lines(
    [0, '<!DOCTYPE html>'],
    [0, HTML_OPEN],
    [1, '<head>'],
    [2, `<title>${title}</title>`],
    [2, '<link rel="stylesheet" type="text/css" href="style.css"/>'],
    [1, '</head>'],
    [1, '<body>'],
    [2, `<section epub:type="${chapter.front_matter ? 'frontmatter' : 'chapter'}">`],
    ...(chapter.front_matter ? [] : [[3, `<h1>${title}</h1>`] as [number, string]]),
    ...chapterBody(chapter).map((block): [number, string] => [3, block]),
    [2, '</section>'],
    [1, '</body>'],
    [0, '</html>'],
  )
}

/** The current UTC time to the second, as EPUB's modification date wants it. */
function modifiedNow(): string {
  return new Date().toISOString().replace(/\.\d+Z$/, 'Z')
}

export async function buildEpub(meta: ExportMeta, chapters: readonly ExportChapter[]): Promise<Blob> {
  const facts: PackageFacts = {
    identifier: `urn:uuid:${crypto.randomUUID()}`,
    modified: modifiedNow(),
    language: meta.language || 'en',
    title: meta.title,
    author: meta.author || null,
    chapterCount: chapters.length,
  }
  // Rendered before zipping, so unreadable content fails the export before anything is packed.
  const chapterFiles = chapters.map(chapterXhtml)
  const zip = new JSZip()
  // Files only, no folder entries: the package lists exactly its parts.
  const add = (name: string, text: string) => zip.file(name, text, { createFolders: false })
  zip.file('mimetype', EPUB_MIME, { compression: 'STORE' })
  add('META-INF/container.xml', containerXml())
  add('OEBPS/content.opf', contentOpf(facts))
  add('OEBPS/nav.xhtml', navXhtml(meta.title, chapters))
  add('OEBPS/style.css', styleCss(meta.paragraph_style))
  chapterFiles.forEach((file, index) => add(`OEBPS/chapter-${index + 1}.xhtml`, file))
  return zip.generateAsync({ type: 'blob', mimeType: EPUB_MIME, compression: 'DEFLATE' })
}
