// Small builders for tests over EditorState: documents from block shorthands and typing through the editor's plugins.
import { EditorState, TextSelection, type Plugin, type Transaction } from 'prosemirror-state'
import type { EditorView } from 'prosemirror-view'
import { manuscriptSchema, type ManuscriptDoc, type NodeJSON } from '@library/model/schema'
import { editorPlugins } from './plugins'

export const p = (id: string | null, text = ''): NodeJSON =>
  ({ type: 'paragraph', attrs: { block_id: id }, ...(text ? { content: [{ type: 'text', text }] } : {}) })
export const h = (id: string | null, level: number, text = ''): NodeJSON =>
  ({ type: 'heading', attrs: { level, block_id: id }, ...(text ? { content: [{ type: 'text', text }] } : {}) })
export const quote = (id: string | null, ...content: NodeJSON[]): NodeJSON =>
  ({ type: 'blockquote', attrs: { block_id: id }, content })
export const doc = (...content: NodeJSON[]): ManuscriptDoc => ({ type: 'doc', content })

/** What the key handlers reported, in order. */
export type KeyReport = ['splitChapter'] | ['markProofread', string[], boolean] | ['proofNavigate', number]

export interface TestEditor {
  state: EditorState
  reports: KeyReport[]
  /** Dispatches through every plugin, as the view would. */
  dispatch(tr: Transaction): void
}

/** An editor state over `content` with the editor's plugins; `select` is a position or a range. */
export function testEditor(content: ManuscriptDoc, select?: number | [number, number]): TestEditor {
  const reports: KeyReport[] = []
  const plugins = editorPlugins({
    keys: {
      splitChapter: () => reports.push(['splitChapter']),
      markProofread: (ids, advance) => reports.push(['markProofread', ids, advance]),
      proofNavigate: (direction) => reports.push(['proofNavigate', direction]),
    },
    proofState: () => undefined,
    showCurrentBlock: () => true,
    spellEngine: () => null,
    editable: () => true,
  })
  let state = EditorState.create({ doc: manuscriptSchema.nodeFromJSON(content), plugins })
  if (select !== undefined) {
    const [anchor, head] = typeof select === 'number' ? [select, select] : select
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, anchor, head)))
  }
  const editor: TestEditor = {
    state,
    reports,
    dispatch(tr) {
      editor.state = editor.state.apply(tr)
    },
  }
  return editor
}

/** A stand-in for the view: enough for plugin props that read the state and dispatch. */
function fakeView(editor: TestEditor): EditorView {
  return {
    get state() { return editor.state },
    dispatch: (tr: Transaction) => editor.dispatch(tr),
    composing: false,
  } as unknown as EditorView
}

/** Types text one character at a time at the selection, letting input rules act as they would on real typing. */
export function typeText(editor: TestEditor, text: string): void {
  for (const char of text) {
    const { from, to } = editor.state.selection
    const handled = editor.state.plugins.some((plugin: Plugin) =>
      plugin.props.handleTextInput?.call(plugin, fakeView(editor), from, to, char, () => editor.state.tr))
    if (!handled) editor.dispatch(editor.state.tr.insertText(char, from, to))
  }
}

/** Presses a key (ProseMirror key name such as "Shift-Mod-1") through the plugins' key handlers. */
export function press(editor: TestEditor, key: string): boolean {
  const parts = key.split('-')
  const name = parts.pop()!
  const mod = parts.includes('Mod')
  // Enough of a KeyboardEvent for the keymaps: Mod is Ctrl off Apple systems, and tests run off them.
  const event = {
    type: 'keydown', key: name, keyCode: 0, ctrlKey: mod, metaKey: false, shiftKey: parts.includes('Shift'),
    altKey: parts.includes('Alt'),
  } as unknown as KeyboardEvent
  return editor.state.plugins.some((plugin: Plugin) => plugin.props.handleKeyDown?.call(plugin, fakeView(editor), event))
}

/** The block ids of the top-level blocks, in order. */
export function blockIds(state: EditorState): (string | null)[] {
  const ids: (string | null)[] = []
  state.doc.forEach((node) => ids.push(node.attrs.block_id ?? null))
  return ids
}
