// Story export: the Word, EPUB and Markdown exporters and the export menu.
export { STORY_EXPORTERS, storyFileName } from './exporters'
export { buildDocx } from './docx'
export { buildEpub, EPUB_MIME } from './epub'
export { buildMarkdown, MARKDOWN_MIME } from './markdown'
export type { ExportChapter, ExportMeta, StoryExporter } from './export-types'
