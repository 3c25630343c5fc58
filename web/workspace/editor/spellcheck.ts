// Spelling marks: unknown words underlined, block by block, with a cache keyed on `block_id` so typing in one paragraph
// sends only that paragraph to the engine again. The engine arrives later (it loads asynchronously); until then, and
// whenever the spelling source is not "lexicon", the plugin draws nothing.
import type { Node } from 'prosemirror-model'
import { Plugin, PluginKey, type EditorState, type Selection } from 'prosemirror-state'
import { Decoration, DecorationSet } from 'prosemirror-view'
import { BLOCK_TYPES } from '@library/model/schema'

/** The part of the spelling engine the marks need: half-open UTF-16 ranges [s0, e0, s1, e1, ...] of unknown words. */
export interface SpellEngine {
  checkText(text: string): ArrayLike<number>
}

/** Transaction meta that empties the cache and recomputes the marks. */
export const SPELLCHECK_REFRESH = 'spellcheckRefresh'

export const spellcheckKey = new PluginKey<SpellcheckState>('spellcheck')

interface SpellcheckState {
  set: DecorationSet
  /** From a document change until the selection next moves without one. */
  typing: boolean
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
  while (offset > 0 && WORD_CHAR.test(text[offset - 1])) offset--
  while (offset > 0 && !WORD_CHAR.test(text[offset - 1])) offset--
  while (offset > 0 && WORD_CHAR.test(text[offset - 1])) offset--
  return [$head.start() + offset, $head.pos]
}

type CheckCache = Map<string, { text: string, spans: ArrayLike<number> }>

function computeMarks(state: EditorState, engine: SpellEngine | null, cache: CheckCache, withZone: boolean): DecorationSet {
  if (!engine) {
    cache.clear()
    return DecorationSet.empty
  }
  const decorations: Decoration[] = []
  const present = new Set<string>()
  state.doc.forEach((block, offset) => {
    if (!BLOCK_TYPES.includes(block.type.name)) return
    const id: string | null = block.attrs.block_id || null
    if (id) present.add(id)
    const { text, runs } = blockText(block)
    if (text === '') return
    let spans: ArrayLike<number>
    const cached = id ? cache.get(id) : undefined
    if (cached && cached.text === text) spans = cached.spans
    else {
      spans = engine.checkText(text)
      if (id) cache.set(id, { text, spans })
    }
    for (let i = 0; i + 1 < spans.length; i += 2) {
      const from = positionOf(runs, spans[i])
      const to = positionOf(runs, spans[i + 1])
      if (from === null || to === null || to <= from) continue
      const word = text.slice(spans[i], spans[i + 1])
      decorations.push(Decoration.inline(offset + 1 + from, offset + 1 + to, { class: 'spell-error' }, { word }))
    }
  })
  for (const id of cache.keys()) if (!present.has(id)) cache.delete(id)
  const zone = withZone ? typingZone(state.selection) : null
  const marks = zone ? decorations.filter((mark) => !(mark.from < zone[1] && mark.to > zone[0])) : decorations
  return DecorationSet.create(state.doc, marks)
}

/**
 * Underlines unknown words. A word is never flagged while it, or the word just before it, is being typed: its mark
 * shows once the caret moves away without an edit, or at the next edit elsewhere.
 */
export function spellcheckPlugin(engine: () => SpellEngine | null): Plugin<SpellcheckState> {
  const cache: CheckCache = new Map()
  return new Plugin<SpellcheckState>({
    key: spellcheckKey,
    state: {
      init: (_config, state) => ({ set: computeMarks(state, engine(), cache, false), typing: false }),
      apply(tr, previous, oldState, newState) {
        if (tr.docChanged) return { set: computeMarks(newState, engine(), cache, true), typing: true }
        if (tr.getMeta(SPELLCHECK_REFRESH)) {
          cache.clear()
          return { set: computeMarks(newState, engine(), cache, previous.typing), typing: previous.typing }
        }
        if (previous.typing && !newState.selection.eq(oldState.selection)) {
          return { set: computeMarks(newState, engine(), cache, false), typing: false }
        }
        return previous
      },
    },
    props: {
      decorations: (state) => spellcheckKey.getState(state)?.set,
    },
  })
}

/** One spelling mark: the unknown word as written and its document range. */
export interface SpellMark { word: string, from: number, to: number }

/** The first spelling mark covering or touching a document position, if any. */
export function spellMarkAt(state: EditorState, pos: number): SpellMark | null {
  const mark = spellcheckKey.getState(state)?.set.find(pos, pos)[0]
  return mark ? { word: (mark.spec as { word: string }).word, from: mark.from, to: mark.to } : null
}
