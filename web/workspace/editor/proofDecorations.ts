// Proofreading marks: a bar beside each top-level block by its pass status and a highlight on the block holding the
// caret. The page owns the statuses; the plugin only draws them.
import type { Node } from 'prosemirror-model'
import { Plugin, PluginKey, type EditorState } from 'prosemirror-state'
import { Decoration, DecorationSet } from 'prosemirror-view'
import { BLOCK_TYPES } from '@library/model/schema'

export type BlockPassStatus = 'passed' | 'touched' | 'draft'
export type ProofStatusMap = Record<string, BlockPassStatus> | Map<string, BlockPassStatus>

/** Transaction meta that makes the plugin redraw after the page's statuses changed. */
export const PROOF_STATE_REFRESH = 'proofStateRefresh'

export const proofStateKey = new PluginKey<ProofDecorationState>('proofState')

interface ProofDecorationState {
  decorations: DecorationSet
  /** Start of the top-level block holding the selection's head, or null. */
  currentBlockStart: number | null
}

function statusOf(map: ProofStatusMap, id: string): BlockPassStatus {
  return (map instanceof Map ? map.get(id) : map[id]) ?? 'draft'
}

function headBlockStart(state: EditorState): number | null {
  const { $head } = state.selection
  return $head.depth === 0 ? null : $head.before(1)
}

function draw(doc: Node, current: number | null, statuses: ProofStatusMap | undefined): DecorationSet {
  const decorations: Decoration[] = []
  doc.forEach((node, offset) => {
    if (!BLOCK_TYPES.includes(node.type.name) || !node.attrs.block_id) return
    const classes: string[] = []
    if (statuses) classes.push(`proof-${statusOf(statuses, node.attrs.block_id)}`)
    if (offset === current) classes.push('proof-current')
    if (classes.length > 0) decorations.push(Decoration.node(offset, offset + node.nodeSize, { class: classes.join(' ') }))
  })
  return DecorationSet.create(doc, decorations)
}

/**
 * Draws the statuses the page passes (none when it passes undefined) and, while `showCurrentBlock` holds, the current
 * block. Redraws only on a document change, the refresh meta, or when the head moves into another top-level block.
 */
export function proofDecorationsPlugin(
  statuses: () => ProofStatusMap | undefined,
  showCurrentBlock: () => boolean,
): Plugin<ProofDecorationState> {
  const compute = (state: EditorState): ProofDecorationState => {
    const currentBlockStart = headBlockStart(state)
    const current = showCurrentBlock() ? currentBlockStart : null
    return { currentBlockStart, decorations: draw(state.doc, current, statuses()) }
  }
  return new Plugin<ProofDecorationState>({
    key: proofStateKey,
    state: {
      init: (_config, state) => compute(state),
      apply(tr, previous, _oldState, newState) {
        if (tr.docChanged || tr.getMeta(PROOF_STATE_REFRESH) || headBlockStart(newState) !== previous.currentBlockStart) {
          return compute(newState)
        }
        return previous
      },
    },
    props: {
      decorations: (state) => proofStateKey.getState(state)?.decorations,
    },
  })
}
