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

function indexBlocks(doc: NodeJSON | null, name: DocName): Map<string, NodeJSON> {
  const blocks = new Map<string, NodeJSON>()
  for (const node of doc?.content ?? []) {
    if (!BLOCK_TYPES.includes(node.type)) {
      throw new Error(`chapter-diff: ${name} has a non-block top-level node of type "${node.type}"`)
    }
    const id = node.attrs?.block_id
    if (typeof id !== 'string' || id === '') {
      throw new Error(`chapter-diff: ${name} has a "${node.type}" block missing block_id`)
    }
    if (blocks.has(id)) throw new Error(`chapter-diff: ${name} has a duplicate block_id "${id}"`)
    blocks.set(id, node)
  }
  return blocks
}

/**
 * Blocks only in `prevDoc` are not listed: leaving them out of `order` is what removes them. A null
 * `prevDoc` (a chapter that has to be written afresh) makes every block new. A block that is the very object of the
 * saved one (the editor hands unchanged blocks on as they were) is unchanged without comparing.
 */
export function diffChapter(prevDoc: NodeJSON | null, nextDoc: NodeJSON): ChapterDiff {
  const previous = indexBlocks(prevDoc, 'prevDoc')
  const next = indexBlocks(nextDoc, 'nextDoc')
  const changed: ChangedBlock[] = []
  for (const [blockId, node] of next) {
    const before = previous.get(blockId)
    if (before && (before === node || JSON.stringify(before) === JSON.stringify(node))) continue
    changed.push({ blockId, node, wordCount: wordsOfBlock(node) })
  }
  return { order: [...next.keys()], changed }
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
