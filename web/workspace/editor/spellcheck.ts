// Spelling marks: unknown words underlined, block by block; typing in one paragraph sends only that paragraph to the
// engine again. The engine arrives later (it loads asynchronously); until then, and whenever the spelling source is
// not "lexicon", the plugin draws nothing.
import type { Node } from 'prosemirror-model'
import { Plugin, PluginKey, type EditorState, type Selection, type Transaction } from 'prosemirror-state'
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view'
import { BLOCK_TYPES } from '@library/model/schema'
import { touchedBlocks } from './touchedBlocks'

/** The part of the spelling engine the marks need: half-open UTF-16 ranges [s0, e0, s1, e1, ...] of unknown words. */
export interface SpellEngine {
  checkText(text: string): ArrayLike<number>
}

/** Transaction meta that empties the cache and checks every block again. */
export const SPELLCHECK_REFRESH = 'spellcheckRefresh'

export const spellcheckKey = new PluginKey<SpellcheckState>('spellcheck')

interface SpellcheckState {
  set: DecorationSet
  /** From a document change until the selection next moves without one: the block whose marks spare the caret's words. */
  typingBlock: number | null
  /** Where the check of every block has got to: the start of the next block to check; null when none waits. */
  sweepFrom: number | null
}

const OBJECT_CHAR = '\ufffc'

interface Run { text: string, pos: number }

/** A block's text (inline non-text nodes as U+FFFC) and its runs, positions relative to the block's content start. */
function blockText(block: Node): { text: string, runs: Run[] } {
  // Most paragraphs are one text node: its text is the block's, without a walk or a join.
  const only = block.childCount === 1 ? block.firstChild! : null
  if (only?.isText) return { text: only.text!, runs: [{ text: only.text!, pos: 0 }] }
  const runs: Run[] = []
  block.descendants((node, pos) => {
    if (node.isText) runs.push({ text: node.text!, pos })
    else if (node.isInline) runs.push({ text: OBJECT_CHAR, pos })
    return true
  })
  return { text: runs.map((run) => run.text).join(''), runs }
}

/** The position (relative to the block's content) of a text offset; the end of the last run for an offset past it. */
function positionOf(runs: Run[], offset: number): number | null {
  let seen = 0
  for (const run of runs) {
    if (seen + run.text.length > offset) return run.pos + offset - seen
    seen += run.text.length
  }
  const last = runs.at(-1)
  return last ? last.pos + last.text.length : null
}

const WORD_CHAR = /[\p{L}'\u2019-]/u

/** The word being typed and the word before it: the range from two words back to the selection's head. */
function typingZone(selection: Selection): [number, number] | null {
  const { $head } = selection
  if (!$head.parent.isTextblock) return null
  const text = $head.parent.textBetween(0, $head.parent.content.size, null, OBJECT_CHAR)
  let offset = $head.parentOffset
  const wordCharBefore = (at: number) => WORD_CHAR.test(text.charAt(at - 1))
  while (offset > 0 && wordCharBefore(offset)) offset--
  while (offset > 0 && !wordCharBefore(offset)) offset--
  while (offset > 0 && wordCharBefore(offset)) offset--
  return [$head.start() + offset, $head.pos]
}

/** The last texts checked, by block id: moving the caret off a word just typed shows its mark without asking again. */
const CACHE_SIZE = 64
type CheckCache = Map<string, { text: string, spans: ArrayLike<number> }>

const NO_SPANS: ArrayLike<number> = []
/** Joins the texts of one engine call: it is neither a letter, a digit nor a joiner, so no word crosses it. */
const TEXT_SEPARATOR = '\n'

/**
 * The spans of each text, from one engine call over all of them: for texts as short as paragraphs, a call of its
 * own per text costs about as much again as the check itself.
 */
function spansOfEach(engine: SpellEngine, texts: string[]): ArrayLike<number>[] {
  if (texts.length <= 1) return texts.map((text) => engine.checkText(text))
  const joined = engine.checkText(texts.join(TEXT_SEPARATOR))
  const each: ArrayLike<number>[] = []
  let next = 0
  let start = 0
  for (const text of texts) {
    const end = start + text.length
    if (next < joined.length && joined[next]! < end) {
      const spans: number[] = []
      for (; next + 1 < joined.length && joined[next]! < end; next += 2) spans.push(joined[next]! - start, joined[next + 1]! - start)
      each.push(spans)
    } else {
      each.push(NO_SPANS)
    }
    start = end + TEXT_SEPARATOR.length
  }
  return each
}

/** A top-level block and its start. */
interface Block { node: Node, pos: number }

/** A block to mark: its text and runs, and the range whose marks it leaves out. */
interface Checked { block: Block, text: string, runs: Run[], zone: [number, number] | null }

/**
 * Each block's spans: the cached ones for texts unchanged since they were checked, the others from one engine call.
 * The sweep passes no cache: it checks far more blocks than the cache holds, and storing each would only push out
 * the blocks just typed in.
 */
function spansOfBlocks(engine: SpellEngine, cache: CheckCache | null, blocks: Checked[]): ArrayLike<number>[] {
  if (!cache) return spansOfEach(engine, blocks.map(({ text }) => text))
  const spans: ArrayLike<number>[] = []
  const asked: number[] = []
  blocks.forEach(({ block, text }, i) => {
    const id: string | null = block.node.attrs.block_id
    const cached = id ? cache.get(id) : undefined
    if (cached && cached.text === text) spans[i] = cached.spans
    else asked.push(i)
  })
  if (asked.length === 0) return spans
  const answers = spansOfEach(engine, asked.map((i) => blocks[i]!.text))
  asked.forEach((i, answer) => {
    spans[i] = answers[answer]!
    const id = blocks[i]!.block.node.attrs.block_id
    if (!id) return
    cache.delete(id)
    cache.set(id, { text: blocks[i]!.text, spans: spans[i] })
    if (cache.size > CACHE_SIZE) cache.delete(cache.keys().next().value!)
  })
  return spans
}

/** The marks of `blocks` (top-level), each leaving out those overlapping its zone. */
function marksOf(engine: SpellEngine, cache: CheckCache | null, blocks: Iterable<Block>, zoneOf: (block: Block) => [number, number] | null): Decoration[] {
  const checked: Checked[] = []
  for (const block of blocks) {
    if (!BLOCK_TYPES.includes(block.node.type.name)) continue
    const { text, runs } = blockText(block.node)
    if (text !== '') checked.push({ block, text, runs, zone: zoneOf(block) })
  }
  const spans = spansOfBlocks(engine, cache, checked)
  const marks: Decoration[] = []
  checked.forEach(({ block, text, runs, zone }, i) => {
    const blockSpans = spans[i]!
    for (let j = 0; j + 1 < blockSpans.length; j += 2) {
      const wordStart = blockSpans[j]!
      const wordEnd = blockSpans[j + 1]!
      const from = positionOf(runs, wordStart)
      const to = positionOf(runs, wordEnd)
      if (from === null || to === null || to <= from) continue
      const start = block.pos + 1
      const mark = Decoration.inline(start + from, start + to, { class: 'spell-error' }, { word: text.slice(wordStart, wordEnd) })
      if (!zone || !(mark.from < zone[1] && mark.to > zone[0])) marks.push(mark)
    }
  })
  return marks
}

/** What makes two marks the same: the word and where it is. */
const markKey = (mark: Decoration) => `${mark.from} ${mark.to} ${(mark.spec as { word: string }).word}`

/**
 * The marks with those of `blocks` replaced by `fresh`. A mark found again (the same word in the same place) stays
 * as it is, so the set changes only by what the check changed: each mark added costs a pass over every top-level
 * block. The old marks are looked up once per run of adjacent blocks: each lookup walks the set from the document's
 * start.
 */
function replaceMarks(set: DecorationSet, doc: Node, blocks: Iterable<Block>, fresh: Decoration[]): DecorationSet {
  const runs: [number, number][] = []
  for (const block of blocks) {
    const end = block.pos + block.node.nodeSize
    const last = runs.at(-1)
    if (last && last[1] === block.pos) last[1] = end
    else runs.push([block.pos, end])
  }
  const old = runs.flatMap(([from, to]) => set.find(from, to))
  const freshKeys = new Set(fresh.map(markKey))
  const oldKeys = new Set(old.map(markKey))
  const stale = old.filter((mark) => !freshKeys.has(markKey(mark)))
  return set.remove(stale).add(doc, fresh.filter((mark) => !oldKeys.has(markKey(mark))))
}

/** The top-level block holding (or starting at) `pos`; null past the last one. */
function blockAt(doc: Node, pos: number | null): Block | null {
  if (pos === null || pos >= doc.content.size) return null
  const { node, offset } = doc.childAfter(pos)
  return node ? { node, pos: offset } : null
}

/** Checking the whole document (after a refresh) goes in slices of about this long, in idle time... */
const SLICE_MS = 8
/**
 * ...in steps of this many blocks, each step one engine call; the first step is checked whatever the time, so a
 * short chapter is checked at once however busy the machine.
 */
const SLICE_BLOCKS = 40
/** A transaction touching more blocks than this has them checked in idle time, like a refresh. */
const TOUCHED_AT_ONCE = 100
const SWEEP = 'sweep'

/**
 * Checks the blocks from `from` on, a step at a time, for as long as the slice lasts (time spent on each step
 * counts); `reached` is where the next slice begins, or null when the walk got to the end.
 */
function checkSlice(doc: Node, from: number, check: (step: Block[]) => void): { reached: number | null } {
  const deadline = performance.now() + SLICE_MS
  let { index, offset } = doc.childAfter(from)
  do {
    const step: Block[] = []
    for (; index < doc.childCount && step.length < SLICE_BLOCKS; index++) {
      const node = doc.child(index)
      step.push({ node, pos: offset })
      offset += node.nodeSize
    }
    check(step)
  } while (index < doc.childCount && performance.now() < deadline)
  return { reached: index < doc.childCount ? offset : null }
}

/**
 * Underlines unknown words. A word is never flagged while it, or the word just before it, is being typed: its mark
 * shows once the caret moves away without an edit, or at the next edit elsewhere. An edit maps the marks and checks
 * again only the blocks it touched; a refresh (the engine arrived, the story's words changed) checks every block, the
 * first slice at once and the rest in idle time.
 */
export function spellcheckPlugin(engine: () => SpellEngine | null): Plugin<SpellcheckState> {
  const cache: CheckCache = new Map()
  const empty: SpellcheckState = { set: DecorationSet.empty, typingBlock: null, sweepFrom: null }

  function sweep(state: EditorState, checking: SpellEngine, next: SpellcheckState): SpellcheckState {
    if (next.sweepFrom === null) return next
    const zone = next.typingBlock === null ? null : typingZone(state.selection)
    const blocks: Block[] = []
    const fresh: Decoration[] = []
    const { reached } = checkSlice(state.doc, next.sweepFrom, (step) => {
      blocks.push(...step)
      fresh.push(...marksOf(checking, null, step, () => zone))
    })
    return { ...next, set: replaceMarks(next.set, state.doc, blocks, fresh), sweepFrom: reached }
  }

  function edit(tr: Transaction, previous: SpellcheckState, state: EditorState, checking: SpellEngine): SpellcheckState {
    const { doc } = state
    const mapped = (pos: number | null) => blockAt(doc, pos === null ? null : tr.mapping.map(pos, -1))
    let sweepFrom = mapped(previous.sweepFrom)?.pos ?? null
    const blocks = new Map(touchedBlocks(tr).map((block) => [block.pos, block]))
    const lastTyped = mapped(previous.typingBlock)
    if (lastTyped) blocks.set(lastTyped.pos, lastTyped)
    const set = previous.set.map(tr.mapping, doc)
    if (blocks.size > TOUCHED_AT_ONCE) {
      sweepFrom = Math.min(sweepFrom ?? Infinity, ...blocks.keys())
      return sweep(state, checking, { set, typingBlock: null, sweepFrom })
    }
    const zone = typingZone(state.selection)
    const headBlock = zone && blockAt(doc, zone[0])?.pos
    const fresh = marksOf(checking, cache, blocks.values(), ({ pos }) => (pos === headBlock ? zone : null))
    return {
      set: replaceMarks(set, doc, blocks.values(), fresh),
      typingBlock: headBlock != null && blocks.has(headBlock) ? headBlock : null,
      sweepFrom,
    }
  }

  return new Plugin<SpellcheckState>({
    key: spellcheckKey,
    state: {
      init(_config, state) {
        const checking = engine()
        return checking ? sweep(state, checking, { ...empty, sweepFrom: 0 }) : empty
      },
      apply(tr, previous, oldState, newState) {
        const checking = engine()
        if (!checking) {
          cache.clear()
          return empty
        }
        if (tr.getMeta(SPELLCHECK_REFRESH)) {
          cache.clear()
          const typingBlock = blockAt(newState.doc, previous.typingBlock === null ? null : tr.mapping.map(previous.typingBlock, -1))?.pos ?? null
          return sweep(newState, checking, { set: previous.set.map(tr.mapping, newState.doc), typingBlock, sweepFrom: 0 })
        }
        if (tr.docChanged) return edit(tr, previous, newState, checking)
        if (tr.getMeta(spellcheckKey) === SWEEP) return sweep(newState, checking, previous)
        if (previous.typingBlock !== null && !newState.selection.eq(oldState.selection)) {
          const typed = blockAt(newState.doc, previous.typingBlock)
          const blocks = typed ? [typed] : []
          const set = replaceMarks(previous.set, newState.doc, blocks, marksOf(checking, cache, blocks, () => null))
          return { ...previous, set, typingBlock: null }
        }
        return previous
      },
    },
    props: {
      decorations: (state) => spellcheckKey.getState(state)?.set,
    },
    view: (view) => idleSweeper(view),
  })
}

/** While blocks wait to be checked, asks for the next slice whenever the page is idle. */
function idleSweeper(view: EditorView): { update(): void, destroy(): void } {
  let cancel: (() => void) | null = null
  const schedule = () => {
    if (cancel || spellcheckKey.getState(view.state)?.sweepFrom == null) return
    cancel = whenIdle(() => {
      cancel = null
      view.dispatch(view.state.tr.setMeta(spellcheckKey, SWEEP))
    })
  }
  schedule()
  return { update: schedule, destroy: () => cancel?.() }
}

/** Runs `task` when the page is idle (at the next task where idle callbacks are missing); answers its cancel. */
function whenIdle(task: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(task, { timeout: 1000 })
    return () => cancelIdleCallback(handle)
  }
  const handle = setTimeout(task, 0)
  return () => clearTimeout(handle)
}

/** One spelling mark: the unknown word as written and its document range. */
export interface SpellMark { word: string, from: number, to: number }

/** The first spelling mark covering or touching a document position, if any. */
export function spellMarkAt(state: EditorState, pos: number): SpellMark | null {
  const mark = spellcheckKey.getState(state)?.set.find(pos, pos)[0]
  return mark ? { word: (mark.spec as { word: string }).word, from: mark.from, to: mark.to } : null
}
