// The manuscript editor's public surface.
export { default as ProseMirror } from './ProseMirror.vue'
export { default as EditorToolbar } from './EditorToolbar.vue'
export { BLOCK_TYPES, restampBlockIds } from './blockIds'
export type { SplitDocs } from './splitAtCursor'
export type { BlockPassStatus, ProofStatusMap } from './proofDecorations'
export type { SpellcheckSource, SpellEngine, WordFeed } from './spellcheck'
export type { MetaResolver } from './metaField'
