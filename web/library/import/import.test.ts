// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { Document, ExternalHyperlink, HeadingLevel, Packer, Paragraph, TextRun } from 'docx'
import { buildBundle, parseBundle, type ManuscriptDoc, type NodeJSON } from '@library/model'
import { composeWold } from '../services/wold-file'
import {
  IMPORT_ACCEPT, docxToDoc, importKindOf, isShortBoldParagraph, listDocxParagraphStyles, outlineRows, parseStoryFile,
  refusedFileText, splitAtPicks, splitByRule, wordImportBundle, type SplitRule,
} from '.'

// ---- Small documents ------------------------------------------------------------------------------------------------

const text = (value: string, bold = false): NodeJSON => (bold ? { type: 'text', text: value, marks: [{ type: 'strong' }] } : { type: 'text', text: value })
const para = (...content: NodeJSON[]): NodeJSON => (content.length ? { type: 'paragraph', content } : { type: 'paragraph' })
const heading = (value: string, level?: number): NodeJSON => ({ type: 'heading', ...(level ? { attrs: { level } } : {}), content: [text(value)] })
const doc = (...content: NodeJSON[]): ManuscriptDoc => ({ type: 'doc', content })
const shape = (chapters: { title: string, doc: ManuscriptDoc }[]) =>
  chapters.map((chapter) => [chapter.title, chapter.doc.content.map((node) => node.content?.map((child) => child.text).join('') ?? '')])

// ---- Word fixtures, written with the docx package -------------------------------------------------------------------

async function docxBytes(children: Paragraph[], styles?: ConstructorParameters<typeof Document>[0]['styles']): Promise<Uint8Array> {
  const file = new Document({ styles, sections: [{ children }] })
  return new Uint8Array(await Packer.toBuffer(file))
}

describe('sorting chosen files', () => {
  it('accepts the story exports and Word documents, extensions first', () => {
    expect(IMPORT_ACCEPT).toBe('.wold,.json,application/json,.docx,application/vnd.openxmlformats-officedocument.wordprocessingml.document')
  })

  it.each([
    ['Novel.DOCX', 'docx'],
    ['draft.docx', 'docx'],
    ['backup.wold', 'bundle'],
    ['export.JSON', 'bundle'],
    ['a.docx.txt', null],
    ['README', null],
    ['trailing.', null],
    ['odd.do cx', null],
  ])('%s is taken as %s', (name, kind) => {
    expect(importKindOf(name)).toBe(kind)
  })

  it.each([
    ['Book.scriv', 'Book.scriv looks like a Scrivener file. In Scrivener, use File \u2192 Compile and choose .docx, then import the .docx here.'],
    ['Book.RTF', 'Book.RTF looks like a Scrivener file. In Scrivener, use File \u2192 Compile and choose .docx, then import the .docx here.'],
    ['README', 'Unsupported file type: README'],
    ['a.docx.txt', 'Unsupported file type: a.docx.txt'],
  ])('%s is refused with a hint', (name, message) => {
    expect(refusedFileText(name)).toBe(message)
  })
})

describe('story files and bundles', { timeout: 30_000 }, () => {
  const bundle = () => buildBundle({ title: 'Kept', status: 'editing' }, [], 1)
  const bytes = (value: string | Uint8Array) => (typeof value === 'string' ? new TextEncoder().encode(value) : value)

  it('reads a JSON bundle and hands on the bundle as read', async () => {
    const read = await parseStoryFile('story.json', bytes(JSON.stringify(bundle())))
    expect(read).toEqual(bundle())
  })

  it('reads a story file into its bundle', async () => {
    const wold = await composeWold(bundle(), 5)
    const read = await parseStoryFile('Story.WOLD', wold)
    expect(read.story).toMatchObject({ title: 'Kept', status: 'editing' })
    expect(read.chapters).toEqual([])
  })

  it.each([
    ['story.json', bytes(new Uint8Array([0x7b, 0xff, 0x7d])), "That file isn't valid text \u2014 expected a story export (.wold/.json)"],
    ['story.json', bytes('{"format": '), "That file isn't valid JSON \u2014 expected a story export (.json)"],
    ['story.json', bytes(JSON.stringify({ ...bundle(), version: 2 })), 'Story bundle version 2 is not supported \u2014 this app reads version 3 only'],
    ['story.json', bytes('"text"'), 'Invalid story bundle: not an object'],
  ])('refuses %s: %s', async (name, content, message) => {
    await expect(parseStoryFile(name, content)).rejects.toThrow(message)
  })

  it('refuses a story file that is not one, with the reader\'s own message', async () => {
    const failure = await parseStoryFile('story.wold', bytes('not a database at all, just words')).catch((error: Error) => error)
    if (!(failure instanceof Error)) throw new Error('the story file was read')
    expect(failure.message).not.toBe('')
    expect(failure.cause).toBeDefined()
  })
})

describe('short bold paragraphs', () => {
  it.each([
    ['a bold line', para(text('Chapter One', true)), true],
    ['bold with blank plain text around it', para(text(' '), text('The End', true), text('  ')), true],
    ['bold with a hard break', para(text('Part', true), { type: 'hard_break' }), true],
    ['one bold and one plain word', para(text('Bold', true), text(' plain')), false],
    ['81 bold characters', para(text('x'.repeat(81), true)), false],
    ['80 bold characters', para(text('x'.repeat(80), true)), true],
    ['an empty paragraph', para(), false],
    ['only blanks in bold', para(text('   ', true)), false],
    ['a bold heading', { type: 'heading', content: [text('Title', true)] }, false],
  ])('%s: %s', (_name, node, expected) => {
    expect(isShortBoldParagraph(node)).toBe(expected)
  })
})

describe('split by rule', () => {
  const h1 = { mode: 'heading', level: 1 } as const
  const cases: [string, ManuscriptDoc, SplitRule, ReturnType<typeof shape>][] = [
    ['headings of level 1; blank lines before the first vanish',
      doc(para(), para(text('  ')), heading('One'), para(text('a')), heading('Two', 1), para(text('b'))), h1,
      [['One', ['a']], ['Two', ['b']]]],
    ['text before the first heading becomes Chapter 1',
      doc(para(text('Prologue')), heading('  The Storm  '), para(text('rain'))), h1,
      [['Chapter 1', ['Prologue']], ['The Storm', ['rain']]]],
    ['level 2 markers keep level 1 headings as text',
      doc(heading('Part', 1), heading('Scene', 2), para(text('x'))), { mode: 'heading', level: 2 },
      [['Chapter 1', ['Part']], ['Scene', ['x']]]],
    ['an empty heading is numbered; a heading with nothing after holds one empty paragraph',
      doc(heading(''), para(text('a')), heading('Last')), h1,
      [['Chapter 1', ['a']], ['Last', ['']]]],
    ['short bold lines',
      doc(para(text('One', true)), para(text('body')), para(text('Bold', true), text(' plain')), para(text('Two', true))), { mode: 'bold' },
      [['One', ['body', 'Bold plain']], ['Two', ['']]]],
    ['no split keeps everything in one chapter',
      doc(heading('One'), para(text('a'))), { mode: 'none' },
      [['Chapter 1', ['One', 'a']]]],
    ['an empty document is one empty chapter',
      doc(para()), h1,
      [['Chapter 1', ['']]]],
  ]
  it.each(cases)('%s', (_name, input, rule, expected) => {
    expect(shape(splitByRule(input, rule))).toEqual(expected)
  })
})

describe('split at picked rows', () => {
  const input = doc(para(text('opening')), heading('Two'), para(text('b')), para(text('End', true)))
  it.each([
    ['no picks: one chapter', [], [['Chapter 1', ['opening', 'Two', 'b', 'End']]]],
    ['row 0, repeats and rows outside are ignored', [0, 2, 2, 9, -1], [['Chapter 1', ['opening', 'Two']], ['Chapter 2', ['b', 'End']]]],
    ['picks in any order', [3, 1], [['Chapter 1', ['opening']], ['Two', ['b']], ['End', ['']]]],
    ['the last row when it is plain text', [2], [['Chapter 1', ['opening', 'Two']], ['Chapter 2', ['b', 'End']]]],
  ])('%s', (_name, picks, expected) => {
    expect(shape(splitAtPicks(input, picks))).toEqual(expected)
  })

  it('picking the last plain row makes a chapter of that row', () => {
    const plain = doc(heading('One'), para(text('a')), para(text('tail')))
    expect(shape(splitAtPicks(plain, [2]))).toEqual([['One', ['a']], ['Chapter 2', ['tail']]])
  })

  it('outlines each top-level node with its kind and at most 120 characters', () => {
    const rows = outlineRows(doc(heading('H'), heading('S', 3), { type: 'blockquote', content: [para(text('q'))] },
      para(text('B', true)), para(text(`  ${'y'.repeat(130)}`)), { type: 'horizontal_rule' }))
    expect(rows.map((row) => [row.index, row.kind, row.text.length])).toEqual([
      [0, 'heading1', 1], [1, 'heading2', 1], [2, 'quote', 1], [3, 'bold', 1], [4, 'paragraph', 120], [5, 'other', 0],
    ])
  })
})

// mammoth and the zip reader load on first use; a busy machine needs room for that.
describe('Word documents', { timeout: 30_000 }, () => {
  it('converts headings, quotes, underlines and safe links, dropping unsafe link targets', async () => {
    const bytes = await docxBytes([
      new Paragraph({ text: 'Chapter One', heading: HeadingLevel.HEADING_1 }),
      new Paragraph({ children: [new TextRun({ text: 'under', underline: {} }), new TextRun(' and '), new TextRun({ text: 'bold', bold: true })] }),
      new Paragraph({ text: 'A quoted line', style: 'Quote' }),
      new Paragraph({ children: [new ExternalHyperlink({ link: 'https://example.org/', children: [new TextRun('safe')] })] }),
      new Paragraph({ children: [new ExternalHyperlink({ link: 'javascript:alert(1)', children: [new TextRun('unsafe')] })] }),
    ], { paragraphStyles: [{ id: 'Quote', name: 'Quote', run: { italics: true } }] })
    const result = await docxToDoc(bytes)
    expect(result.content.map((node) => node.type)).toEqual(['heading', 'paragraph', 'blockquote', 'paragraph', 'paragraph'])
    expect(result.content[0]).toMatchObject({ attrs: { level: 1 }, content: [{ text: 'Chapter One' }] })
    expect(result.content[1]?.content?.map((child) => [child.text, child.marks?.map((mark) => mark.type)])).toEqual([
      ['under', ['underline']], [' and ', undefined], ['bold', ['strong']],
    ])
    expect(result.content[3]?.content?.[0]).toMatchObject({ text: 'safe', marks: [{ type: 'link', attrs: { href: 'https://example.org/' } }] })
    expect(result.content[4]?.content?.[0]).toEqual({ type: 'text', text: 'unsafe' })
    expect(JSON.stringify(result)).not.toContain('block_id":"')
  })

  it('refuses a document without text', async () => {
    await expect(docxToDoc(await docxBytes([]))).rejects.toThrow('That .docx appears to be empty')
  })

  it('splits at a chosen style whose name has an apostrophe and a backslash', async () => {
    const paragraphStyles = [
      { id: 'AuthorsHead', name: "Author's Head" },
      { id: 'Slashed', name: 'Back\\slash' },
      { id: 'Unused', name: 'Never used' },
    ]
    const bytes = await docxBytes([
      new Paragraph({ text: 'Opening', style: 'AuthorsHead' }),
      new Paragraph('first text'),
      new Paragraph({ text: 'Second', style: 'AuthorsHead' }),
      new Paragraph({ text: 'second text', style: 'Slashed' }),
    ], { paragraphStyles })
    const styles = await listDocxParagraphStyles(bytes)
    expect(styles).toEqual([{ id: 'AuthorsHead', name: "Author's Head" }, { id: 'Slashed', name: 'Back\\slash' }])
    expect(shape(splitByRule(await docxToDoc(bytes, "Author's Head"), { mode: 'heading', level: 1 }))).toEqual([
      ['Opening', ['first text']], ['Second', ['second text']],
    ])
    expect(shape(splitByRule(await docxToDoc(bytes, 'Back\\slash'), { mode: 'heading', level: 1 }))).toEqual([
      ['Chapter 1', ['Opening', 'first text', 'Second']], ['second text', ['']],
    ])
  })

  it('lists no styles for bytes that are not a Word document', async () => {
    expect(await listDocxParagraphStyles(new TextEncoder().encode('plain'))).toEqual([])
  })

  it('builds a valid drafting bundle with one block per chapter and its word count', async () => {
    const chapters = splitByRule(doc(heading('One'), para(text('three little words')), heading('Two')), { mode: 'heading', level: 1 })
    const bundle = await wordImportBundle('   ', chapters, 42)
    const parsed = parseBundle(bundle)
    expect(parsed.story).toEqual({ title: 'Untitled Story', status: 'drafting' })
    expect(bundle.exported_at).toBe(42)
    expect(parsed.chapters.map((chapter) => [chapter.kind, chapter.title, chapter.pack.revisions[0]?.word_count])).toEqual([
      ['chapter', 'One', 3], ['chapter', 'Two', 0],
    ])
    expect(parsed.chapters[0]!.pack.revisions[0]).toMatchObject({ rev_no: 0, created_in_phase: 'drafting', created_at: 42 })
  })
})
