// "Start writing…" in an empty chapter: a decoration drawn by CSS, never text in the document.
import type { Plugin as PluginType } from 'prosemirror-state'
import { Plugin } from 'prosemirror-state'
import { Decoration, DecorationSet } from 'prosemirror-view'

export const PLACEHOLDER_TEXT = 'Start writing…'

/** Marks the single empty paragraph of an empty document while the editor is editable. */
export function placeholderPlugin(editable: () => boolean): PluginType {
  return new Plugin({
    props: {
      decorations(state) {
        const { doc } = state
        const only = doc.firstChild
        if (!editable() || doc.childCount !== 1 || only?.type.name !== 'paragraph' || only.content.size > 0) return null
        return DecorationSet.create(doc, [
          Decoration.node(0, only.nodeSize, { class: 'is-placeholder', 'data-placeholder': PLACEHOLDER_TEXT }),
        ])
      },
    },
  })
}
