// The manuscript editor's public surface.
export { default as ProseMirror } from './ProseMirror.vue'
export { default as EditorToolbar } from './EditorToolbar.vue'
export { BLOCK_TYPES, restampBlockIds } from './blockIds'
