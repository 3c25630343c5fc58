// @vitest-environment happy-dom
// Each format is written from one small story and read back with an independent reader: mammoth for Word, jszip and
// an XML parser for EPUB, markdown-it for Markdown.
import { describe, expect, it } from 'vitest'
import JSZip from 'jszip'
import MarkdownIt from 'markdown-it'
import mammoth from 'mammoth'
import { wrapContent, type NodeJSON, type ParagraphStyle } from '@library/model'
import { docxToDoc } from '../import'
import { STORY_EXPORTERS, buildDocx, buildEpub, buildMarkdown, storyFileName, type ExportChapter, type ExportMeta } from '.'

const text = (value: string, ...marks: string[]): NodeJSON =>
  ({ type: 'text', text: value, ...(marks.length ? { marks: marks.map((type) => ({ type })) } : {}) })
const para = (...content: NodeJSON[]): NodeJSON => ({ type: 'paragraph', attrs: { block_id: crypto.randomUUID() }, content })
const chapter = (title: string, content: NodeJSON[], frontMatter = false): ExportChapter =>
  ({ title, front_matter: frontMatter, content: wrapContent({ type: 'doc', content }) })

const commented: NodeJSON = { type: 'text', text: 'secret', marks: [{ type: 'comment', attrs: { id: 'c1' } }] }
const STYLE: ParagraphStyle = { indent: 'normal', line_spacing: 'double', paragraph_spacing: 'none', align: 'justify' }

/** Front matter first, then two chapters with every kind of block the exporters treat differently. */
const STORY: ExportChapter[] = [
  chapter('Title page', [para(text('by Ada Quill'))], true),
  chapter('The Quay', [
    para(text('Fog on the '), text('quay', 'em'), text(' and a '), text('bold', 'strong'), text(' gull.')),
    para(text('A '), commented, text(' word.')),
    { type: 'horizontal_rule' },
    { type: 'blockquote', attrs: { block_id: crypto.randomUUID() }, content: [para(text('Quoted one')), para(text('Quoted two'))] },
    { type: 'heading', attrs: { level: 7, block_id: crypto.randomUUID() }, content: [text('Deep heading')] },
    para(text('See '), { type: 'text', text: 'the map', marks: [{ type: 'link', attrs: { href: 'https://example.org/map' } }] },
      text(' or '), { type: 'text', text: 'this', marks: [{ type: 'link', attrs: { href: 'javascript:alert(1)' } }] }),
  ]),
  chapter('## Fish & <Chips> "2"', [para(text('Struck', 'strikethrough'), text(' H'), text('2', 'subscript'), text('O'))]),
]
const META: ExportMeta = { title: 'Salt & <Sea>', author: 'Ada Quill', paragraph_style: STYLE }

const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer())

describe('Word export', () => {
  it('reads back with chapter headings, emphasis, quotes and no comments', async () => {
    const blob = await buildDocx(STORY, STYLE)
    const { value: html } = await mammoth.convertToHtml({ buffer: Buffer.from(await bytesOf(blob)) })
    // The front matter opens the document: no heading before its text.
    expect(html.startsWith('<p>by Ada Quill</p>')).toBe(true)
    expect(html).toContain('<h1>The Quay</h1>')
    expect(html).toContain('<h1>## Fish &amp; &lt;Chips&gt; "2"</h1>')
    expect(html).toContain('<em>quay</em>')
    expect(html).toContain('<strong>bold</strong>')
    expect(html).toContain('<s>Struck</s>')
    expect(html).toContain('<sub>2</sub>')
    expect(html).toContain('<h6>Deep heading</h6>')
    expect(html).toContain('A secret word.')
    expect(html).toContain('<a href="https://example.org/map">the map</a>')
    expect(html).not.toContain('javascript:')
  })

  it('breaks pages before every later chapter, draws scene breaks and indents quotes', async () => {
    const zip = await JSZip.loadAsync(await bytesOf(await buildDocx(STORY, STYLE)))
    const xml = await zip.file('word/document.xml')!.async('string')
    const paragraphs = xml.match(/<w:p>.*?<\/w:p>|<w:p [^>]*>.*?<\/w:p>/g) ?? []
    const find = (words: string) => paragraphs.find((p) => p.includes(words))!
    // The first chapter heading follows front matter, so it breaks the page; the front matter itself does not.
    expect(paragraphs.filter((p) => p.includes('<w:pageBreakBefore')).length).toBe(2)
    expect(find('by Ada Quill')).not.toContain('pageBreakBefore')
    expect(find('The Quay')).toContain('<w:pageBreakBefore')
    expect(paragraphs.some((p) => p.includes('<w:pBdr>'))).toBe(true)
    for (const quoted of ['Quoted one', 'Quoted two']) {
      expect(find(quoted)).toMatch(/<w:ind w:left="720"\/>/)
      expect(find(quoted)).toContain('<w:jc w:val="both"/>')
    }
    expect(find('Fog on the')).toMatch(/<w:ind w:firstLine="720"\/>/)
    expect(find('Fog on the')).toMatch(/<w:spacing [^>]*w:line="480"/)
    expect(find('Deep heading')).toContain('<w:pStyle w:val="Heading6"/>')
    expect(find('Deep heading')).not.toContain('<w:ind')
  })
})

describe('Word export read back by the Word import', () => {
  it('keeps quotes as quotes, each paragraph in its place', async () => {
    const doc = await docxToDoc(await bytesOf(await buildDocx(STORY, STYLE)))
    const quotes = (doc.content ?? []).filter((node) => node.type === 'blockquote')
    expect(quotes.map((quote) => (quote.content ?? []).map((p) => p.content?.map((t) => t.text).join('')))).toEqual([['Quoted one', 'Quoted two']])
    const texts = (doc.content ?? []).map((node) => node.type)
    expect(texts.indexOf('blockquote')).toBe(texts.lastIndexOf('blockquote'))
  })
})

describe('EPUB export', () => {
  // The style-sheet link is left out: the test DOM would try to fetch it.
  const parseXml = (source: string) =>
    new DOMParser().parseFromString(source.replace(/<link [^>]*\/>/, ''), 'application/xml')

  it('starts with the stored mimetype entry and lists the parts in order', async () => {
    const blob = await buildEpub(META, STORY)
    expect(blob.type).toBe('application/epub+zip')
    const bytes = await bytesOf(blob)
    const view = new DataView(bytes.buffer)
    const nameLength = view.getUint16(26, true)
    const extraLength = view.getUint16(28, true)
    expect(view.getUint32(0, true)).toBe(0x04034b50)
    expect(view.getUint16(8, true)).toBe(0) // stored, not deflated
    expect(new TextDecoder().decode(bytes.subarray(30, 30 + nameLength))).toBe('mimetype')
    const start = 30 + nameLength + extraLength
    expect(new TextDecoder().decode(bytes.subarray(start, start + view.getUint32(18, true)))).toBe('application/epub+zip')

    const zip = await JSZip.loadAsync(bytes)
    expect(Object.keys(zip.files)).toEqual([
      'mimetype', 'META-INF/container.xml', 'OEBPS/content.opf', 'OEBPS/nav.xhtml', 'OEBPS/style.css',
      'OEBPS/chapter-1.xhtml', 'OEBPS/chapter-2.xhtml', 'OEBPS/chapter-3.xhtml',
    ])
  })

  it('carries the metadata, escaped titles and the chapter text as well-formed XHTML', async () => {
    const zip = await JSZip.loadAsync(await bytesOf(await buildEpub(META, STORY)))
    const read = (name: string) => zip.file(`OEBPS/${name}`)!.async('string')
    const opf = await read('content.opf')
    expect(opf).toContain('<dc:title>Salt &amp; &lt;Sea&gt;</dc:title>')
    expect(opf).toContain('<dc:creator>Ada Quill</dc:creator>')
    expect(opf).toContain('<dc:language>en</dc:language>')
    expect(opf).toMatch(/<dc:identifier id="pub-id">urn:uuid:[0-9a-f-]{36}<\/dc:identifier>/)
    expect(opf).toMatch(/<meta property="dcterms:modified">\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ<\/meta>/)
    expect(opf).toContain('    <itemref idref="ch3"/>\n')
    expect(await read('nav.xhtml')).toContain('<a href="chapter-3.xhtml">## Fish &amp; &lt;Chips&gt; &quot;2&quot;</a>')
    expect(await read('style.css')).toContain('p { text-indent: 3em; line-height: 2.4; margin: 0 0 0; text-align: justify; }\n')

    const front = parseXml(await read('chapter-1.xhtml'))
    expect(front.querySelector('section')!.getAttribute('epub:type')).toBe('frontmatter')
    expect(front.querySelector('h1')).toBeNull()

    const source = await read('chapter-2.xhtml')
    const page = parseXml(source)
    expect(page.querySelector('parsererror')).toBeNull()
    expect(page.querySelector('section')!.getAttribute('epub:type')).toBe('chapter')
    expect(page.querySelector('h1')!.textContent).toBe('The Quay')
    expect(page.querySelector('em')!.textContent).toBe('quay')
    expect(page.querySelector('strong')!.textContent).toBe('bold')
    expect(page.querySelectorAll('blockquote p').length).toBe(2)
    expect(page.querySelector('hr')).not.toBeNull()
    expect(source).toContain('<hr/>')
    expect(source).toContain('A secret word.')
    expect(source).not.toContain('data-comment-id')
    expect(source).not.toContain('javascript:')
    expect(source).toMatch(/<p data-block-id="[0-9a-f-]{36}">Fog on the /)
    expect(await read('chapter-3.xhtml')).toContain('<title>## Fish &amp; &lt;Chips&gt; &quot;2&quot;</title>')
  })

  it('leaves the creator out without an author and takes a given language', async () => {
    const zip = await JSZip.loadAsync(await bytesOf(await buildEpub({ title: 'T', language: 'de' }, STORY.slice(1, 2))))
    const opf = await zip.file('OEBPS/content.opf')!.async('string')
    expect(opf).not.toContain('dc:creator')
    expect(opf).toContain('xml:lang="de"')
    expect(await zip.file('OEBPS/style.css')!.async('string')).not.toContain('text-indent')
  })
})

describe('Markdown export', () => {
  it('reads back with one heading per chapter, marks, scene breaks and the front-matter rule', async () => {
    const blob = await buildMarkdown(STORY)
    expect(blob.type).toBe('text/markdown')
    const source = await blob.text()
    expect(source.endsWith('\n')).toBe(true)
    expect(source).not.toMatch(/\n{3,}/)
    expect(source.startsWith('by Ada Quill\n\n---\n\n# The Quay\n\n')).toBe(true)
    expect(source).toContain('# Fish & <Chips> "2"\n')
    expect(source).toContain('~~Struck~~ H~2~O')

    const html = new MarkdownIt().render(source)
    expect(html.match(/<h1>/g)).toHaveLength(2)
    expect(html).toContain('<h1>The Quay</h1>')
    expect(html).toContain('<em>quay</em>')
    expect(html).toContain('<strong>bold</strong>')
    expect(html.match(/<hr>/g)).toHaveLength(2) // after the front matter, and the scene break
    expect(html).toContain('<blockquote>\n<p>Quoted one</p>\n<p>Quoted two</p>\n</blockquote>')
    expect(html).toContain('A secret word.')
    expect(html).toContain('<a href="https://example.org/map">the map</a>')
  })

  it.each([
    ['### Heading marks', '# Heading marks'],
    ['  Spread\n over   lines ', '# Spread over lines'],
    ['', '# Untitled'],
    ['##', '# Untitled'],
  ])('the chapter title %j becomes %j', async (title, heading) => {
    const source = await (await buildMarkdown([chapter(title, [para(text('Body'))])])).text()
    expect(source).toBe(`${heading}\n\nBody\n`)
  })

  it('moves white space out of the added marks', async () => {
    const source = await (await buildMarkdown([chapter('C', [para(text('a'), text(' under ', 'underline'), text('b'))])])).text()
    expect(source).toBe('# C\n\na <u>under</u> b\n')
  })
})

describe('export names and formats', () => {
  it.each([
    ['My Book / Part 1', 'md', 'My_Book_Part_1.md'],
    ['Тёмная вода', 'epub', '_.epub'],
    ['', 'wold', 'story.wold'],
    [null, 'docx', 'story.docx'],
    ['a.b-c_d', 'docx', 'a.b-c_d.docx'],
  ])('the title %j downloads as %j', (title, extension, name) => {
    expect(storyFileName(title, extension)).toBe(name)
  })

  it('lists Word, EPUB and Markdown with their extensions', () => {
    expect(STORY_EXPORTERS.map((entry) => [entry.id, entry.extension])).toEqual([['docx', 'docx'], ['epub', 'epub'], ['markdown', 'md']])
  })

  it.each(STORY_EXPORTERS.map((entry) => [entry.id, entry] as const))('%s refuses content from a newer app', async (_id, exporter) => {
    const newer = { ...wrapContent({ type: 'doc', content: [] }), version: 2 }
    await expect(exporter.build(META, [{ title: 'C', front_matter: false, content: newer }]))
      .rejects.toThrow('Content version 2 is newer than this app supports (1)')
  })
})
