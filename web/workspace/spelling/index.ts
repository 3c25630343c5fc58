// Spelling in the editor: the source the author chose, the engine the editor runs, and the story's words for it.
export {
  DEFAULT_SPELLCHECK_SOURCE, readSpellcheckSource, writeSpellcheckSource, spellcheckSourceLabel, spellcheckSourceHint,
  spellcheckAttributes, type SpellcheckSource,
} from './spellcheck-source'
export { applyWordFeed, loadSpellEngine, type EditorSpellEngine } from './engine'
export { detectForeignSpellchecker, type ForeignTool } from './foreign-spellcheck'
export { default as SpellcheckSourceMenu } from './SpellcheckSourceMenu.vue'
