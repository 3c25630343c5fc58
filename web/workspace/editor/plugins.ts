// The editor's plugins, in the order they see every transaction and key.
import { baseKeymap } from 'prosemirror-commands'
import { history } from 'prosemirror-history'
import { keymap } from 'prosemirror-keymap'
import type { Plugin } from 'prosemirror-state'
import { autoCapitalizeRules } from './autoCapitalize'
import { blockIdPlugin } from './blockIds'
import { editorKeymap, type EditorKeyEvents } from './keymap'
import { placeholderPlugin } from './placeholder'
import { proofDecorationsPlugin, type ProofStatusMap } from './proofDecorations'
import { spellcheckPlugin, type SpellEngine } from './spellcheck'

export interface EditorPluginOptions {
  keys: EditorKeyEvents
  proofState: () => ProofStatusMap | undefined
  showCurrentBlock: () => boolean
  spellEngine: () => SpellEngine | null
  editable: () => boolean
}

export function editorPlugins(options: EditorPluginOptions): Plugin[] {
  return [
    history(),
    blockIdPlugin(),
    proofDecorationsPlugin(options.proofState, options.showCurrentBlock),
    spellcheckPlugin(options.spellEngine),
    autoCapitalizeRules(),
    editorKeymap(options.keys),
    keymap(baseKeymap),
    placeholderPlugin(options.editable),
  ]
}
