// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { DOMParser as PMDOMParser, DOMSerializer } from 'prosemirror-model'
import {
  EMPTY_DOC, countWords, isSafeLinkHref, isStoredContent, manuscriptSchema, restampBlockIds, unwrapContent,
  wrapContent, type NodeJSON,
} from '@library/model/schema'

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/
const para = (id: string | null | undefined, text = 'x'): NodeJSON => ({
  type: 'paragraph', ...(id === undefined ? {} : { attrs: { block_id: id } }), content: [{ type: 'text', text }],
})
const ids = (doc: NodeJSON) => doc.content!.map((child) => child.attrs?.block_id)

function parseHtml(html: string) {
  const host = document.createElement('div')
  host.innerHTML = html
  return PMDOMParser.fromSchema(manuscriptSchema).parse(host)
}

function renderHtml(json: NodeJSON) {
  const fragment = DOMSerializer.fromSchema(manuscriptSchema).serializeFragment(manuscriptSchema.nodeFromJSON(json).content)
  const host = document.createElement('div')
  host.appendChild(fragment)
  return host.innerHTML
}

describe('restampBlockIds', () => {
  it('keeps the first holder of an id and renumbers later copies, missing and empty ids', () => {
    const nested = para('nested-leftover')
    const doc = {
      type: 'doc',
      content: [
        para('a'), para('dup'), { type: 'horizontal_rule' }, para('dup'), para(undefined), para(''),
        { type: 'blockquote', content: [nested] }, { type: 'heading', attrs: { level: 2, block_id: 'h' }, content: [] },
      ],
    }
    const out = restampBlockIds(doc)
    const [a, dup, hr, dup2, missing, empty, quote, heading] = ids(out)
    expect([a, dup, hr, heading]).toEqual(['a', 'dup', undefined, 'h'])
    for (const id of [dup2, missing, empty, quote]) expect(id).toMatch(UUID)
    expect(new Set([dup2, missing, empty, quote]).size).toBe(4)
    expect(out.content![1]).toBe(doc.content[1])
    expect(out.content![6]!.content![0]).toBe(nested)
    expect(out.content![7]!.attrs!.level).toBe(2)
    expect(ids(doc)).toEqual(['a', 'dup', undefined, 'dup', undefined, '', undefined, 'h'])
  })

  it('gives every block a new id with fresh', () => {
    const doc = { type: 'doc', content: [para('a'), para('b'), para('c')] }
    const out = ids(restampBlockIds(doc, { fresh: true }))
    expect(new Set([...out, 'a', 'b', 'c']).size).toBe(6)
    for (const id of out) expect(id).toMatch(UUID)
  })

  it('stamps a copy of the frozen empty document', () => {
    const doc = restampBlockIds(EMPTY_DOC)
    expect(ids(doc)[0]).toMatch(UUID)
    expect(EMPTY_DOC.content[0]).toEqual({ type: 'paragraph' })
    expect(manuscriptSchema.nodeFromJSON(doc).childCount).toBe(1)
  })
})

describe('countWords', () => {
  const doc = (...content: NodeJSON[]): NodeJSON => ({ type: 'doc', content })
  const p = (...content: NodeJSON[]): NodeJSON => ({ type: 'paragraph', content })
  const text = (value: string, marks?: NodeJSON['marks']): NodeJSON => ({ type: 'text', text: value, marks })

  it.each([
    ['a word split by a mark counts once', doc(p(text('won'), text('der', [{ type: 'strong' }]))), 1],
    ['blocks are separated', doc(p(text('two words')), p(text('one'))), 3],
    ['a hard break between letters joins them', doc(p(text('a'), { type: 'hard_break' }, text('b'))), 1],
    ['a meta field alone counts nothing', doc(p({ type: 'metaField', attrs: { field: 'author' } })), 0],
    ['an empty document', doc(p()), 0],
    ['a paragraph without content', doc({ type: 'paragraph' }), 0],
    ['punctuation and a lone dash are words', doc(p(text('Well , — then.'))), 4],
    ['nested blocks', doc({ type: 'blockquote', content: [p(text('a b')), p(text('c'))] }), 3],
    ['non-objects are skipped', { type: 'doc', content: [null, 3, 'text', p(text('x'))] }, 1],
    ['not an object', null, 0],
  ])('%s', (_name, node, expected) => {
    expect(countWords(node)).toBe(expected)
  })

  it.each([
    ['\t', 2], ['\n', 2], ['\v', 2], ['\f', 2], ['\r', 2], [' ', 2], ['\u00a0', 2], ['\u1680', 2], ['\u2000', 2],
    ['\u200a', 2], ['\u2028', 2], ['\u2029', 2], ['\u202f', 2], ['\u205f', 2], ['\u3000', 2], ['\ufeff', 2],
    ['\u200b', 1], ['\u0085', 1], ['\u180e', 1], ['-', 1],
  ])('separator %j gives %i words', (separator, expected) => {
    expect(countWords({ type: 'paragraph', content: [{ type: 'text', text: `one${separator}two` }] })).toBe(expected)
  })
})

describe('stored content', () => {
  it('wraps by reference with the current schema id', () => {
    const node = para('a')
    const stored = wrapContent(node)
    expect(stored).toEqual({ format: 'prosemirror', schema: 'inkwold-4', version: 1, doc: node })
    expect(Object.keys(stored)).toEqual(['format', 'schema', 'version', 'doc'])
    expect(unwrapContent(stored)).toBe(node)
  })

  it('unwraps every readable schema', () => {
    for (const schema of ['basic', 'inkwold-1', 'inkwold-2', 'inkwold-3', 'inkwold-4']) {
      expect(unwrapContent({ format: 'prosemirror', schema, version: 1, doc: para('a') })).toEqual(para('a'))
    }
  })

  const base = { format: 'prosemirror', schema: 'inkwold-4', version: 1, doc: { type: 'doc' } }
  it.each([
    ['null', null, 'Invalid stored content: not an object'],
    ['a text', 'doc', 'Invalid stored content: not an object'],
    ['a missing format', { ...base, format: undefined }, 'Unsupported content format: undefined'],
    ['another format', { ...base, format: 'html', schema: 'nope' }, 'Unsupported content format: html'],
    ['an unknown schema', { ...base, schema: 'inkwold-9', version: 5 }, 'Unsupported content schema: inkwold-9'],
    ['a newer version', { ...base, version: 2, doc: null }, 'Content version 2 is newer than this app supports (1)'],
    ['a missing doc', { ...base, doc: undefined }, 'Invalid stored content: missing doc'],
    ['a doc that is text', { ...base, doc: 'p' }, 'Invalid stored content: missing doc'],
  ])('refuses %s', (_name, content, message) => {
    expect(() => unwrapContent(content)).toThrow(new Error(message))
  })

  it('needs a numeric version to count as stored content, though unwrapping passes without one', () => {
    const noVersion = { ...base, version: undefined }
    expect(unwrapContent(noVersion)).toEqual({ type: 'doc' })
    expect(isStoredContent(noVersion)).toBe(false)
    expect(isStoredContent({ ...base, version: 7 })).toBe(true)
    expect(isStoredContent({ ...base, schema: 'other' })).toBe(false)
    expect(isStoredContent({ ...base, doc: 'x' })).toBe(false)
  })
})

describe('schema DOM rules', () => {
  it('reads and writes block ids, keeping the heading level', () => {
    const doc = parseHtml('<p data-block-id="p1">a</p><h3 data-block-id="h1">b</h3><blockquote><p>c</p></blockquote>')
    expect(doc.child(0).attrs.block_id).toBe('p1')
    expect(doc.child(1).attrs).toEqual({ level: 3, block_id: 'h1' })
    expect(doc.child(2).attrs.block_id).toBeNull()
    expect(renderHtml(doc.toJSON())).toBe(
      '<p data-block-id="p1">a</p><h3 data-block-id="h1">b</h3><blockquote><p>c</p></blockquote>')
  })

  it('reads and writes meta fields', () => {
    const doc = parseHtml('<p><span data-meta-field="word_count" data-meta-round="">x</span>'
      + '<span data-meta-field="word_count" data-meta-round="500"></span></p>')
    expect(doc.child(0).child(0).attrs).toEqual({ field: 'word_count', round: null })
    expect(doc.child(0).child(1).attrs).toEqual({ field: 'word_count', round: '500' })
    expect(renderHtml(doc.toJSON())).toBe('<p><span data-meta-field="word_count" class="meta-field"></span>'
      + '<span data-meta-field="word_count" class="meta-field" data-meta-round="500"></span></p>')
  })

  it('reads the extra marks and keeps subscript and superscript apart', () => {
    const doc = parseHtml('<p><u>u</u><s>s</s><del>d</del><sub>b</sub><sup>p</sup>'
      + '<span style="text-decoration: underline">x</span><span data-comment-id="c1">c</span></p>')
    const runs: [string, string[]][] = []
    doc.child(0).forEach((node) => runs.push([node.text!, node.marks.map((mark) => mark.type.name)]))
    expect(runs).toEqual([
      ['u', ['underline']], ['sd', ['strikethrough']], ['b', ['subscript']], ['p', ['superscript']],
      ['x', ['underline']], ['c', ['comment']],
    ])
    const { subscript, superscript } = manuscriptSchema.marks
    expect(superscript!.create().addToSet([subscript!.create()]).map((mark) => mark.type.name)).toEqual(['superscript'])
    expect(renderHtml(doc.toJSON())).toContain('<span data-comment-id="c1" class="comment-highlight">c</span>')
  })
})

describe('link filter', () => {
  it.each([
    ['javascript:alert(1)', false],
    ['JaVaScRiPt:alert(1)', false],
    ['java\tscript:alert(1)', false],
    [' javascript:alert(1)', false],
    ['data:text/html,<b>x</b>', false],
    ['vbscript:msgbox', false],
    ['/stories/1', false],
    ['chapter.html', false],
    ['//evil.example', false],
    ['', false],
    ['http://example.com', true],
    ['HTTPS://example.com/a?b#c', true],
    ['mailto:writer@example.com', true],
    ['tel:+441234567', true],
  ])('%j is safe: %s', (href, safe) => {
    expect(isSafeLinkHref(href)).toBe(safe)
  })

  it('drops unsafe links when parsing and keeps their text', () => {
    const doc = parseHtml('<p><a href="javascript:alert(1)">bad</a> <a href="https://ok.example" title="t">good</a></p>')
    expect(doc.child(0).textContent).toBe('bad good')
    expect(doc.child(0).child(0).marks).toEqual([])
    expect(doc.child(0).child(1).marks[0]!.attrs).toEqual({ href: 'https://ok.example', title: 't' })
  })

  it('renders a link from JSON without an unsafe address', () => {
    const link = (href: string): NodeJSON => ({
      type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'x', marks: [{ type: 'link', attrs: { href } }] }] }],
    })
    expect(renderHtml(link('javascript:alert(1)'))).toBe('<p><a>x</a></p>')
    expect(renderHtml(link('mailto:a@b.example'))).toBe('<p><a href="mailto:a@b.example">x</a></p>')
  })
})
