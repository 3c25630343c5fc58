// Exporting the open story: as a story file (sealed as stored, or decrypted for a protected story) or as a document
// of one of the export formats. The latest typing is saved first; the file reaches the author as a download.

import { ref, type Ref } from 'vue'
import type { BookMeta, PackRevision, StoryBundle } from '@library/model'
import { storyFileName, type ExportChapter, type ExportMeta, type StoryExporter } from '@library/export'
import { plainBundle } from './plain-bundle'

export type WoldExportMode = 'plain' | 'sealed'

export interface StoryExportOptions {
  title(): string | null
  isEncrypted(): boolean
  flush(): Promise<void>
  fetchBundle(): Promise<StoryBundle>
  /** The revision opened with the story key and sealed again without one. */
  toPlainRevision(revision: PackRevision): Promise<PackRevision>
  openText(value: unknown): Promise<string>
  readBookMeta(stored: unknown): Promise<BookMeta>
  composeWold(bundle: StoryBundle): Promise<Uint8Array>
  openChapters(): Promise<ExportChapter[]>
  exportMeta(): ExportMeta
  download(blob: Blob, name: string): void
  isLockedError(error: unknown): boolean
  onLocked(): void
  /** The page's own busy flag, when it has one for its export button. */
  exporting?: Ref<boolean>
}

export const WOLD_MIME = 'application/x-sqlite3'

export function useStoryExport(options: StoryExportOptions) {
  const exporting = options.exporting ?? ref(false)
  const showExportChoice = ref(false)

  async function runWoldExport(mode: WoldExportMode): Promise<void> {
    if (exporting.value) return
    showExportChoice.value = false
    exporting.value = true
    try {
      await options.flush()
      const bundle = await options.fetchBundle()
      const file = mode === 'plain' ? await plainBundle(bundle, options) : bundle
      const bytes = await options.composeWold(file)
      options.download(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: WOLD_MIME }), storyFileName(options.title(), 'wold'))
    } finally {
      exporting.value = false
    }
  }

  /** A protected story asks first whether its file stays sealed. */
  async function exportWold(): Promise<void> {
    if (options.isEncrypted()) {
      showExportChoice.value = true
      return
    }
    await runWoldExport('plain')
  }

  async function runFormatExport(exporter: StoryExporter): Promise<void> {
    if (exporting.value) return
    exporting.value = true
    try {
      const meta = options.exportMeta()
      const blob = await exporter.build(meta, await options.openChapters())
      options.download(blob, storyFileName(options.title(), exporter.extension))
    } catch (error) {
      if (!options.isLockedError(error)) throw error
      options.onLocked()
    } finally {
      exporting.value = false
    }
  }

  return { exporting, showExportChoice, exportWold, runWoldExport, runFormatExport }
}
