// Story import: sorting a chosen file, reading story files and bundles, converting and splitting Word documents.
export { IMPORT_ACCEPT, IMPORT_KINDS, SCRIVENER_EXTENSIONS, fileExtension, importKindOf, refusedFileText } from './import-kinds'
export type { ImportKind } from './import-kinds'
export { MAX_STORY_FILE_BYTES, parseChosenStoryFile, parseStoryFile, storyFileTooLargeText } from './parse-story-file'
export { EMPTY_DOCX, docxStyleMap, docxToDoc, listDocxParagraphStyles, type DocxStyle } from './docx'
export {
  DOCX_EXPANDS, MAX_DOCX_FILE_BYTES, MAX_DOCX_PICTURE_BYTES, NOT_A_DOCX, checkDocxArchive, docxPictureTooLargeText,
  docxTooLargeText,
} from './docx-archive'
export {
  OUTLINE_ICONS, isShortBoldParagraph, markerIndexes, nodeText, outlineRows, splitAtPicks, splitByRule,
} from './split'
export type { ImportedChapter, OutlineKind, OutlineRow, SplitRule } from './split'
export { wordImportBundle } from './word-bundle'
export { failureText } from './failure-text'
