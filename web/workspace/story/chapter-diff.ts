// Chapter documents against their last saved form: which blocks to store, in which order, and how opened
// blocks become a document again.

import {
  BLOCK_TYPES, activeManifest, countWords, restampBlockIds, revisionKey,
  type ChapterPack, type ManuscriptDoc, type NodeJSON,
} from '@library/model'

/** Word counts of blocks already counted: a report shares the objects of the blocks it did not change. */
const blockWords = new WeakMap<NodeJSON, number>()

function wordsOfBlock(node: NodeJSON): number {
  let words = blockWords.get(node)
  if (words === undefined) {
    words = countWords({ type: 'doc', content: [node] })
    blockWords.set(node, words)
  }
  return words
}

/** A chapter's words: the sum of its blocks' (words never run across blocks), each counted once while unchanged. */
export function chapterWordCount(doc: NodeJSON): number {
  return (doc.content ?? []).reduce((sum, node) => sum + wordsOfBlock(node), 0)
}

/** Counting a loaded chapter's words in idle time goes in slices of about this long. */
const COUNT_SLICE_MS = 4

/**
 * Counts the blocks' words whenever the page is idle, a slice at a time, so that the first save of a long chapter
 * counts only what was edited. Answers its cancel.
 */
export function countWordsWhenIdle(blocks: readonly NodeJSON[]): () => void {
  let next = 0
  let cancel = () => {}
  const slice = () => {
    const deadline = performance.now() + COUNT_SLICE_MS
    while (next < blocks.length && performance.now() < deadline) wordsOfBlock(blocks[next++]!)
    if (next < blocks.length) schedule()
  }
  const schedule = () => {
    if (typeof requestIdleCallback === 'function') {
      const handle = requestIdleCallback(slice)
      cancel = () => cancelIdleCallback(handle)
    } else {
      const handle = setTimeout(slice, 0)
      cancel = () => clearTimeout(handle)
    }
  }
  schedule()
  return () => cancel()
}

export interface ChangedBlock {
  blockId: string
  node: NodeJSON
  wordCount: number
}

export interface ChapterDiff {
  /** The block ids of the new document, in document order. */
  order: string[]
  /** The blocks to store: new ones and those whose JSON differs from the saved block of the same id. */
  changed: ChangedBlock[]
}

type DocName = 'prevDoc' | 'nextDoc'

function indexBlocks(blocks: readonly NodeJSON[], name: DocName): Map<string, NodeJSON> {
  const index = new Map<string, NodeJSON>()
  for (const node of blocks) {
    if (!BLOCK_TYPES.includes(node.type)) {
      throw new Error(`chapter-diff: ${name} has a non-block top-level node of type "${node.type}"`)
    }
    const id = node.attrs?.block_id
    if (typeof id !== 'string' || id === '') {
      throw new Error(`chapter-diff: ${name} has a "${node.type}" block missing block_id`)
    }
    if (index.has(id)) throw new Error(`chapter-diff: ${name} has a duplicate block_id "${id}"`)
    index.set(id, node)
  }
  return index
}

/**
 * Where two documents differ: `next` from `head` to `next.length - tail` against `prev` over the same ends. Before
 * `head` and after the last `tail` blocks both hold the very same block objects, as the editor hands on the blocks an
 * edit did not touch; those were checked when the saved document was.
 */
interface ChangedRun {
  head: number
  tail: number
  prev: readonly NodeJSON[]
  next: readonly NodeJSON[]
}

function changedRun(prevDoc: NodeJSON | null, nextDoc: NodeJSON): ChangedRun {
  const prev = prevDoc?.content ?? []
  const next = nextDoc.content ?? []
  const most = Math.min(prev.length, next.length)
  let head = 0
  while (head < most && prev[head] === next[head]) head++
  let tail = 0
  while (tail < most - head && prev[prev.length - 1 - tail] === next[next.length - 1 - tail]) tail++
  return { head, tail, prev, next }
}

const middleOf = (blocks: readonly NodeJSON[], { head, tail }: ChangedRun) => blocks.slice(head, blocks.length - tail)

/** A test for the ids of the blocks at the shared ends, their set made at its first use. */
function sharedIds(run: ChangedRun): (id: string) => boolean {
  let ids: Set<unknown> | null = null
  return (id) => {
    ids ??= new Set([...run.next.slice(0, run.head), ...run.next.slice(run.next.length - run.tail)].map((node) => node.attrs?.block_id))
    return ids.has(id)
  }
}

/**
 * Blocks only in `prevDoc` are not listed: leaving them out of `order` is what removes them. A null
 * `prevDoc` (a chapter that has to be written afresh) makes every block new. Blocks handed on as the very objects of
 * the saved document are unchanged without a look: a long chapter's save indexes and compares only what was edited.
 */
export function diffChapter(prevDoc: NodeJSON | null, nextDoc: NodeJSON): ChapterDiff {
  const run = changedRun(prevDoc, nextDoc)
  const previous = indexBlocks(middleOf(run.prev, run), 'prevDoc')
  const next = indexBlocks(middleOf(run.next, run), 'nextDoc')
  const shared = sharedIds(run)
  const changed: ChangedBlock[] = []
  for (const [blockId, node] of next) {
    const before = previous.get(blockId)
    if (!before && shared(blockId)) throw new Error(`chapter-diff: nextDoc has a duplicate block_id "${blockId}"`)
    if (before && (before === node || JSON.stringify(before) === JSON.stringify(node))) continue
    changed.push({ blockId, node, wordCount: wordsOfBlock(node) })
  }
  return { order: run.next.map((node) => node.attrs!.block_id as string), changed }
}

/**
 * The editor's report with a unique id on every block: the report itself when the blocks it does not share with the
 * saved document have sound ids (as the editor keeps them), else a copy with fresh ids where one was missing or
 * repeated.
 */
export function withBlockIds<T extends NodeJSON>(saved: NodeJSON | null, reported: T): T {
  const run = changedRun(saved, reported)
  const shared = sharedIds(run)
  // An id the saved run held cannot be one of the shared ends: the saved document's ids were unique.
  const before = new Set(middleOf(run.prev, run).map((node) => node.attrs?.block_id))
  const seen = new Set<unknown>()
  const sound = middleOf(run.next, run).every((node) => {
    if (!BLOCK_TYPES.includes(node.type)) return true
    const id = node.attrs?.block_id
    if (typeof id !== 'string' || id === '' || seen.has(id)) return false
    seen.add(id)
    return before.has(id) || !shared(id)
  })
  return sound ? reported : restampBlockIds(reported)
}

export interface JoinedChapter {
  doc: ManuscriptDoc
  /** True when the stored chapter was one whole document: it has no base to diff against. */
  needsRestamp: boolean
}

/** A stored block as opened, under its row's id: the content keeps the id it was first stored under, which a copy shares. */
export function underRowId(node: NodeJSON, blockId: string): NodeJSON {
  return node.type === 'doc' ? node : { ...node, attrs: { ...node.attrs, block_id: blockId } }
}

/** One opened block that is itself a whole document (a Word import) is that document; anything else is a list of blocks. */
export function joinChapterBlocks(blocks: readonly NodeJSON[]): JoinedChapter {
  if (blocks.length === 1 && blocks[0]!.type === 'doc') {
    return { doc: restampBlockIds(blocks[0] as ManuscriptDoc), needsRestamp: true }
  }
  return { doc: { type: 'doc', content: [...blocks] } as ManuscriptDoc, needsRestamp: false }
}

export interface AssembleOptions {
  onMissingRevision?: 'throw' | 'skip'
  emptyDoc?: () => ManuscriptDoc
}

/** The active text of a chapter pack as one document, every revision opened with `open`. */
export async function assemblePackDoc(
  pack: ChapterPack, open: (content: unknown) => Promise<NodeJSON>, options: AssembleOptions = {},
): Promise<ManuscriptDoc> {
  const entries = activeManifest(pack)?.entries ?? []
  const revisions = new Map(pack.revisions.map((revision) => [revisionKey(revision), revision]))
  const opened = await Promise.all(entries.map(async (entry) => {
    const revision = revisions.get(revisionKey(entry))
    if (revision) return open(revision.content)
    if (options.onMissingRevision === 'throw') throw new Error('assemblePackDoc: manifest entry has no matching revision')
    return null
  }))
  const blocks = opened.filter((node): node is NodeJSON => node !== null)
  if (blocks.length === 0 && options.emptyDoc) return options.emptyDoc()
  return joinChapterBlocks(blocks).doc
}
