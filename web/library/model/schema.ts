// The manuscript schema, the block identity rule, the stored-content wrapper and the one word-count rule.
import { Schema, type DOMOutputSpec, type MarkSpec, type NodeSpec, type TagParseRule } from 'prosemirror-model'
import { nodes as basicNodes, marks as basicMarks } from 'prosemirror-schema-basic'

/** The JSON form of a node of the manuscript schema. */
export interface NodeJSON {
  type: string
  attrs?: Record<string, unknown>
  content?: NodeJSON[]
  marks?: { type: string, attrs?: Record<string, unknown> }[]
  text?: string
}

/** A whole `doc` node in JSON form. */
export interface ManuscriptDoc extends NodeJSON {
  type: 'doc'
  content: NodeJSON[]
}

// ---------------------------------------------------------------------------------------------------------------------
// Links

const SAFE_LINK_PROTOCOLS = new Set(['http:', 'https:', 'mailto:', 'tel:'])

/**
 * Whether a link address may reach the page. Only absolute http, https, mailto and tel addresses pass, so a pasted or
 * imported `javascript:` or `data:` link (or a relative one that would resolve inside the app) is never clickable.
 * The address is read the way the browser reads it, so tricks like "java\tscript:" are caught too.
 */
export function isSafeLinkHref(href: unknown): href is string {
  if (typeof href !== 'string') return false
  try {
    return SAFE_LINK_PROTOCOLS.has(new URL(href).protocol)
  } catch {
    return false
  }
}

const linkMark: MarkSpec = {
  ...basicMarks.link,
  parseDOM: [{
    tag: 'a[href]',
    getAttrs(dom: HTMLElement) {
      const href = dom.getAttribute('href')
      // An unsafe address drops the mark; the link's text stays.
      return isSafeLinkHref(href) ? { href, title: dom.getAttribute('title') } : false
    },
  }],
  toDOM(mark) {
    const { href, title } = mark.attrs
    // Documents also arrive as JSON (shared chapters, cached drafts), so rendering filters again.
    return isSafeLinkHref(href) ? ['a', { href, title }, 0] : ['a', { title }, 0]
  },
}

// ---------------------------------------------------------------------------------------------------------------------
// Nodes

/** Top-level block types that carry a `block_id`. */
export const BLOCK_TYPES: readonly string[] = ['paragraph', 'heading', 'blockquote']

function withBlockIdAttr(rule: TagParseRule): TagParseRule {
  const { attrs, getAttrs } = rule
  return {
    ...rule,
    getAttrs(dom: HTMLElement) {
      const base = getAttrs ? getAttrs(dom) : attrs ?? {}
      if (base === false) return false
      return { ...base, block_id: dom.getAttribute('data-block-id') }
    },
  }
}

/** Adds the `block_id` attribute to a basic block spec, keeping its element and every other parsed attribute. */
function withBlockId(spec: NodeSpec): NodeSpec {
  const toDOM = spec.toDOM!
  return {
    ...spec,
    attrs: { ...spec.attrs, block_id: { default: null } },
    parseDOM: (spec.parseDOM as TagParseRule[]).map(withBlockIdAttr),
    toDOM(node) {
      const out = toDOM(node) as [string, ...unknown[]]
      if (!node.attrs.block_id) return out
      const [tag, ...rest] = out
      return [tag, { 'data-block-id': node.attrs.block_id }, ...rest] as DOMOutputSpec
    },
  }
}

const metaField: NodeSpec = {
  inline: true,
  group: 'inline',
  atom: true,
  selectable: true,
  attrs: { field: {}, round: { default: null } },
  parseDOM: [{
    tag: 'span[data-meta-field]',
    getAttrs(dom: HTMLElement) {
      return { field: dom.getAttribute('data-meta-field'), round: dom.getAttribute('data-meta-round') || null }
    },
  }],
  toDOM(node) {
    const attrs: Record<string, string> = { 'data-meta-field': node.attrs.field, class: 'meta-field' }
    if (node.attrs.round) attrs['data-meta-round'] = node.attrs.round
    return ['span', attrs]
  },
}

// ---------------------------------------------------------------------------------------------------------------------
// Marks

const extraMarks = {
  underline: {
    parseDOM: [{ tag: 'u' }, { style: 'text-decoration=underline' }],
    toDOM: () => ['u', 0],
  },
  strikethrough: {
    parseDOM: [{ tag: 's' }, { tag: 'del' }, { style: 'text-decoration=line-through' }],
    toDOM: () => ['s', 0],
  },
  subscript: {
    excludes: 'subscript superscript',
    parseDOM: [{ tag: 'sub' }],
    toDOM: () => ['sub', 0],
  },
  superscript: {
    excludes: 'superscript subscript',
    parseDOM: [{ tag: 'sup' }],
    toDOM: () => ['sup', 0],
  },
  comment: {
    attrs: { id: {} },
    inclusive: false,
    parseDOM: [{
      tag: 'span[data-comment-id]',
      getAttrs: (dom: HTMLElement) => ({ id: dom.getAttribute('data-comment-id') }),
    }],
    toDOM: (mark) => ['span', { 'data-comment-id': mark.attrs.id, class: 'comment-highlight' }, 0],
  },
} satisfies Record<string, MarkSpec>

export const manuscriptSchema = new Schema({
  nodes: {
    doc: basicNodes.doc,
    paragraph: withBlockId(basicNodes.paragraph),
    blockquote: withBlockId(basicNodes.blockquote),
    horizontal_rule: basicNodes.horizontal_rule,
    heading: withBlockId(basicNodes.heading),
    code_block: basicNodes.code_block,
    text: basicNodes.text,
    image: basicNodes.image,
    hard_break: basicNodes.hard_break,
    metaField,
  },
  marks: {
    link: linkMark,
    em: basicMarks.em,
    strong: basicMarks.strong,
    code: basicMarks.code,
    ...extraMarks,
  },
})

// ---------------------------------------------------------------------------------------------------------------------
// Block identity

/**
 * Gives every top-level paragraph, heading and blockquote a unique `block_id`: the first block carrying an id keeps
 * it, a missing, empty or repeated id is replaced by a new UUID, and `fresh` replaces them all. Returns a new document;
 * nested blocks and other children are left as they are.
 */
export function restampBlockIds<T extends NodeJSON>(doc: T, options: { fresh?: boolean } = {}): T {
  if (!Array.isArray(doc.content)) return { ...doc }
  const seen = new Set<unknown>()
  const content = doc.content.map((child) => {
    if (!child || !BLOCK_TYPES.includes(child.type)) return child
    const id = child.attrs?.block_id
    if (!options.fresh && typeof id === 'string' && id !== '' && !seen.has(id)) {
      seen.add(id)
      return child
    }
    const fresh = crypto.randomUUID()
    seen.add(fresh)
    return { ...child, attrs: { ...child.attrs, block_id: fresh } }
  })
  return { ...doc, content }
}

// ---------------------------------------------------------------------------------------------------------------------
// Stored content

export const CONTENT_FORMAT = 'prosemirror'
export const CONTENT_SCHEMA = 'inkwold-4'
export const CONTENT_VERSION = 1
export const READABLE_SCHEMAS: readonly string[] = ['basic', 'inkwold-1', 'inkwold-2', 'inkwold-3', 'inkwold-4']

/** A stored document or single top-level block. Every readable schema id is read with the current schema. */
export interface StoredContent {
  format: typeof CONTENT_FORMAT
  schema: string
  version: number
  doc: NodeJSON
}

export function isReadableSchema(id: unknown): boolean {
  return typeof id === 'string' && READABLE_SCHEMAS.includes(id)
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null
}

/** Wraps a node for storage; the node is taken by reference. */
export function wrapContent(doc: NodeJSON): StoredContent {
  return { format: CONTENT_FORMAT, schema: CONTENT_SCHEMA, version: CONTENT_VERSION, doc }
}

export function isStoredContent(value: unknown): value is StoredContent {
  return isObject(value)
    && value.format === CONTENT_FORMAT
    && isReadableSchema(value.schema)
    && typeof value.version === 'number'
    && isObject(value.doc)
}

/** Returns the stored node, throwing one fixed sentence for the first rule the content breaks. */
export function unwrapContent(content: unknown): NodeJSON {
  if (!isObject(content)) throw new Error('Invalid stored content: not an object')
  if (content.format !== CONTENT_FORMAT) throw new Error(`Unsupported content format: ${String(content.format)}`)
  if (!isReadableSchema(content.schema)) throw new Error(`Unsupported content schema: ${String(content.schema)}`)
  if (Number(content.version) > CONTENT_VERSION) {
    throw new Error(`Content version ${String(content.version)} is newer than this app supports (${CONTENT_VERSION})`)
  }
  if (!isObject(content.doc)) throw new Error('Invalid stored content: missing doc')
  return content.doc as unknown as NodeJSON
}

/** A chapter with one empty paragraph. Frozen: copy it (e.g. through `restampBlockIds`) before use. */
export const EMPTY_DOC: ManuscriptDoc = Object.freeze({
  type: 'doc',
  content: Object.freeze([Object.freeze({ type: 'paragraph' })]) as NodeJSON[],
}) as ManuscriptDoc

// ---------------------------------------------------------------------------------------------------------------------
// Word count

// The white space that separates words; listed rather than `\s` so the set is plain to see.
const WORD_SEPARATORS = /[\t\n\v\f\r \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]+/

/**
 * The one word-count rule for blocks, chapters, packs and imports. Text of adjacent text nodes is joined (a word split
 * by a mark counts once); each content-bearing node ends with a space; atoms such as hard breaks add nothing.
 */
export function countWords(node: unknown): number {
  const buffer: string[] = []
  const visit = (value: unknown): void => {
    if (!isObject(value)) return
    if (typeof value.text === 'string') {
      buffer.push(value.text)
    } else if (Array.isArray(value.content)) {
      value.content.forEach(visit)
      buffer.push(' ')
    }
  }
  visit(node)
  return buffer.join('').split(WORD_SEPARATORS).filter((piece) => piece !== '').length
}
