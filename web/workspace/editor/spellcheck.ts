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

function spansOf(engine: SpellEngine, cache: CheckCache, id: string | null, text: string): ArrayLike<number> {
  const cached = id ? cache.get(id) : undefined
  if (cached && cached.text === text) return cached.spans
  const spans = engine.checkText(text)
  if (id) {
    cache.delete(id)
    cache.set(id, { text, spans })
    if (cache.size > CACHE_SIZE) cache.delete(cache.keys().next().value!)
  }
  return spans
}

/** The marks of the top-level block at `start`, leaving out those overlapping `zone`. */
function blockMarks(block: Node, start: number, engine: SpellEngine, cache: CheckCache, zone: [number, number] | null): Decoration[] {
  if (!BLOCK_TYPES.includes(block.type.name)) return []
  const { text, runs } = blockText(block)
  if (text === '') return []
  const spans = spansOf(engine, cache, block.attrs.block_id || null, text)
  const marks: Decoration[] = []
  for (let i = 0; i + 1 < spans.length; i += 2) {
    const wordStart = spans[i]!
    const wordEnd = spans[i + 1]!
    const from = positionOf(runs, wordStart)
    const to = positionOf(runs, wordEnd)
    if (from === null || to === null || to <= from) continue
    const mark = Decoration.inline(start + 1 + from, start + 1 + to, { class: 'spell-error' }, { word: text.slice(wordStart, wordEnd) })
    if (!zone || !(mark.from < zone[1] && mark.to > zone[0])) marks.push(mark)
  }
  return marks
}

/** A top-level block and its start. */
interface Block { node: Node, pos: number }

/**
 * The marks with those of `blocks` checked again, each block when the walk reaches it. The old marks are looked up
 * once per run of adjacent blocks: each lookup walks the set from the document's start.
 */
function recheck(set: DecorationSet, doc: Node, blocks: Iterable<Block>, check: (block: Block) => Decoration[]): DecorationSet {
  const runs: [number, number][] = []
  const fresh: Decoration[] = []
  for (const block of blocks) {
    const end = block.pos + block.node.nodeSize
    const last = runs.at(-1)
    if (last && last[1] === block.pos) last[1] = end
    else runs.push([block.pos, end])
    fresh.push(...check(block))
  }
  const stale = runs.flatMap(([from, to]) => set.find(from, to))
  return set.remove(stale).add(doc, fresh)
}

/** The top-level block holding (or starting at) `pos`; null past the last one. */
function blockAt(doc: Node, pos: number | null): Block | null {
  if (pos === null || pos >= doc.content.size) return null
  const { node, offset } = doc.childAfter(pos)
  return node ? { node, pos: offset } : null
}

/** Checking the whole document (after a refresh) goes in slices of about this long, in idle time... */
const SLICE_MS = 8
/** ...and of at least this many blocks, so a short chapter is checked at once whatever the machine's load. */
const SLICE_BLOCKS = 40
/** A transaction touching more blocks than this has them checked in idle time, like a refresh. */
const TOUCHED_AT_ONCE = 100
const SWEEP = 'sweep'

/**
 * The blocks from `from` on, for as long as the slice lasts (time spent on each one counts); `reached.pos` is then
 * where the next slice begins, or null when the walk got to the end.
 */
function* sliceFrom(doc: Node, from: number, reached: { pos: number | null }): Generator<Block> {
  const deadline = performance.now() + SLICE_MS
  let { index, offset } = doc.childAfter(from)
  for (let checked = 0; index < doc.childCount && (checked < SLICE_BLOCKS || performance.now() < deadline); checked++) {
    const node = doc.child(index)
    yield { node, pos: offset }
    offset += node.nodeSize
    index++
  }
  reached.pos = index < doc.childCount ? offset : null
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
    const reached = { pos: null as number | null }
    const set = recheck(next.set, state.doc, sliceFrom(state.doc, next.sweepFrom, reached), ({ node, pos }) =>
      blockMarks(node, pos, checking, cache, zone))
    return { ...next, set, sweepFrom: reached.pos }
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
    return {
      set: recheck(set, doc, blocks.values(), ({ node, pos }) => blockMarks(node, pos, checking, cache, pos === headBlock ? zone : null)),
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
          const set = recheck(previous.set, newState.doc, typed ? [typed] : [], ({ node, pos }) =>
            blockMarks(node, pos, checking, cache, null))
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
