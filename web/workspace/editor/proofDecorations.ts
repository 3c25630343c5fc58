// Proofreading marks: a bar beside each top-level block by its pass status and a highlight on the block holding the
// caret. The page owns the statuses; the plugin only draws them. Most blocks of a chapter are drafts, so the draft bar
// comes from the stylesheet for every block under a root marked with PROOF_MARKS_CLASS, and only the blocks in another
// status (and the current one) are decorated: a small decoration set keeps each keystroke cheap in a long chapter.
import type { Node } from 'prosemirror-model'
import { Plugin, PluginKey, type EditorState } from 'prosemirror-state'
import { Decoration, DecorationSet } from 'prosemirror-view'
import { BLOCK_TYPES } from '@library/model/schema'
import { touchedBlocks } from './touchedBlocks'

export type BlockPassStatus = 'passed' | 'touched' | 'draft'
export type ProofStatusMap = Record<string, BlockPassStatus> | Map<string, BlockPassStatus>

/** Transaction meta that makes the plugin redraw after the page's statuses changed. */
export const PROOF_STATE_REFRESH = 'proofStateRefresh'

/** The editor root's class while the page passes statuses: every block then shows the draft bar unless decorated. */
const PROOF_MARKS_CLASS = 'proof-marks'

export const proofStateKey = new PluginKey<ProofDecorationState>('proofState')

interface ProofDecorationState {
  decorations: DecorationSet
  /** Start of the top-level block holding the selection's head, or null. */
  currentBlockStart: number | null
  /** Whether the page passes statuses, so the root carries PROOF_MARKS_CLASS. */
  marked: boolean
}

function statusOf(map: ProofStatusMap, id: string): BlockPassStatus {
  return (map instanceof Map ? map.get(id) : map[id]) ?? 'draft'
}

function headBlockStart(state: EditorState): number | null {
  const { $head } = state.selection
  return $head.depth === 0 ? null : $head.before(1)
}

/** What a block is drawn with: its classes, or null for nothing. */
type Classes = (node: Node, start: number) => string | null

function classesFor(current: number | null, statuses: ProofStatusMap | undefined): Classes {
  return (node, start) => {
    if (!BLOCK_TYPES.includes(node.type.name) || !node.attrs.block_id) return null
    const classes: string[] = []
    const status = statuses ? statusOf(statuses, node.attrs.block_id) : 'draft'
    if (status !== 'draft') classes.push(`proof-${status}`)
    if (start === current) classes.push('proof-current')
    return classes.length > 0 ? classes.join(' ') : null
  }
}

const drawnClass = (decoration: Decoration) => (decoration.spec as { class: string }).class

/** The set with the blocks at `starts` drawn again, where their classes changed. */
function redraw(set: DecorationSet, doc: Node, starts: Iterable<number>, classes: Classes): DecorationSet {
  const stale: Decoration[] = []
  const fresh: Decoration[] = []
  for (const start of new Set(starts)) {
    const node = doc.nodeAt(start)
    if (!node) continue
    const end = start + node.nodeSize
    const drawn = set.find(start, end).find((deco) => deco.from === start)
    const wanted = classes(node, start)
    // A split leaves the first half's decoration spanning both halves: that one is always drawn again.
    if ((drawn?.to === end ? drawnClass(drawn) : null) === wanted) continue
    if (drawn) stale.push(drawn)
    if (wanted) fresh.push(Decoration.node(start, end, { class: wanted }, { class: wanted }))
  }
  return stale.length + fresh.length === 0 ? set : set.remove(stale).add(doc, fresh)
}

/** Every block, drawn afresh. */
function draw(doc: Node, classes: Classes): DecorationSet {
  const decorations: Decoration[] = []
  doc.forEach((node, start) => {
    const wanted = classes(node, start)
    if (wanted) decorations.push(Decoration.node(start, start + node.nodeSize, { class: wanted }, { class: wanted }))
  })
  return DecorationSet.create(doc, decorations)
}

/** The starts of every top-level block whose drawn classes differ from `classes`. */
function changedStarts(set: DecorationSet, doc: Node, classes: Classes): number[] {
  const drawn = new Map(set.find().map((deco) => [deco.from, deco]))
  const changed: number[] = []
  doc.forEach((node, start) => {
    const deco = drawn.get(start)
    const drawnClasses = deco?.to === start + node.nodeSize ? drawnClass(deco) : null
    if (drawnClasses !== classes(node, start)) changed.push(start)
  })
  return changed
}

/**
 * Draws the statuses the page passes (none when it passes undefined; drafts through the root's class) and, while
 * `showCurrentBlock` holds, the current block. An edit redraws the blocks it touched; the refresh meta compares every
 * block with the page's statuses and redraws those that differ; a move of the head into another block redraws the two
 * blocks.
 */
export function proofDecorationsPlugin(
  statuses: () => ProofStatusMap | undefined,
  showCurrentBlock: () => boolean,
): Plugin<ProofDecorationState> {
  const classes = (currentBlockStart: number | null) => classesFor(showCurrentBlock() ? currentBlockStart : null, statuses())
  return new Plugin<ProofDecorationState>({
    key: proofStateKey,
    state: {
      init(_config, state) {
        const currentBlockStart = headBlockStart(state)
        const marked = statuses() !== undefined
        return { currentBlockStart, marked, decorations: draw(state.doc, classes(currentBlockStart)) }
      },
      apply(tr, previous, _oldState, newState) {
        const { doc } = newState
        const currentBlockStart = headBlockStart(newState)
        const wanted = classes(currentBlockStart)
        if (tr.getMeta(PROOF_STATE_REFRESH)) {
          const mapped = previous.decorations.map(tr.mapping, doc)
          const decorations = redraw(mapped, doc, changedStarts(mapped, doc, wanted), wanted)
          return { currentBlockStart, marked: statuses() !== undefined, decorations }
        }
        if (!tr.docChanged && currentBlockStart === previous.currentBlockStart) return previous
        const starts = tr.docChanged ? touchedBlocks(tr).map((block) => block.pos) : []
        const before = previous.currentBlockStart === null ? null : tr.mapping.mapResult(previous.currentBlockStart, 1)
        if (before && !before.deleted) starts.push(before.pos)
        if (currentBlockStart !== null) starts.push(currentBlockStart)
        const decorations = redraw(previous.decorations.map(tr.mapping, doc), doc, starts, wanted)
        return { currentBlockStart, marked: previous.marked, decorations }
      },
    },
    props: {
      decorations: (state) => proofStateKey.getState(state)?.decorations,
      attributes: (state): Record<string, string> =>
        (proofStateKey.getState(state)?.marked ? { class: PROOF_MARKS_CLASS } : {}),
    },
  })
}
