// The editor's own keys. "Mod" is Cmd on Apple systems and Ctrl elsewhere.
import { toggleMark } from 'prosemirror-commands'
import { redo, undo } from 'prosemirror-history'
import { keymap } from 'prosemirror-keymap'
import type { Command, Plugin } from 'prosemirror-state'
import { manuscriptSchema } from '@library/model/schema'
import { setTextblockType } from './commands'
import { selectionBlockIds } from './selection'

/** What the keys ask of the page; the editor only reports them. */
export interface EditorKeyEvents {
  splitChapter(): void
  markProofread(blockIds: string[], advance: boolean): void
  proofNavigate(direction: 1 | -1): void
}

const { nodes, marks } = manuscriptSchema

/** Reports a key to the page; always handled. */
function report(send: () => void): Command {
  return () => {
    send()
    return true
  }
}

export function editorKeymap(events: EditorKeyEvents): Plugin {
  return keymap({
    'Mod-z': undo,
    'Mod-y': redo,
    'Mod-b': toggleMark(marks.strong),
    'Mod-i': toggleMark(marks.em),
    'Mod-u': toggleMark(marks.underline),
    'Shift-Mod-1': setTextblockType(nodes.heading, { level: 1 }),
    'Shift-Mod-2': setTextblockType(nodes.heading, { level: 2 }),
    'Shift-Mod-0': setTextblockType(nodes.paragraph),
    'Mod-Enter': report(() => events.splitChapter()),
    'Shift-Mod-p': (state) => {
      const ids = selectionBlockIds(state)
      if (ids.length === 0) return false
      events.markProofread(ids, true)
      return true
    },
    'Shift-Mod-]': report(() => events.proofNavigate(1)),
    'Shift-Mod-[': report(() => events.proofNavigate(-1)),
  })
}
