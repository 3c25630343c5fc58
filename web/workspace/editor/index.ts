// The manuscript editor's public surface.
export { default as ProseMirror } from './ProseMirror.vue'
export { default as EditorToolbar } from './EditorToolbar.vue'
export { BLOCK_TYPES, restampBlockIds } from './blockIds'
export type { SplitDocs } from './splitAtCursor'
export type { BlockPassStatus, ProofStatusMap } from './proofDecorations'
export type { SpellEngine } from './spellcheck'
export type { SpellcheckSource } from '@workspace/spelling/spellcheck-source'
export type { MetaResolver } from './metaField'
