// The story page's export, wired to what the page already has: its workspace, its lock gate, its flush, the
// title-page values the editor shows and the paragraph style the manuscript uses.

import type { Ref } from 'vue'
import { sealContent, titlePageValue, type ParagraphStyle, type StoredContent, type TitlePageContext } from '@library/model'
import { downloadBlob } from './download'
import { exportChapters } from './export-chapters'
import { useStoryExport } from './use-story-export'
import { composeWold } from '@library/services/wold-file'
import { storyApi, type WorkspaceUid } from '@library/services/story-api'
import type { FullStoryRecord } from '@shell/api'
import type { MetaResolver } from '@workspace/editor/metaField'
import { readBookMeta } from '@workspace/plan/book-meta'
import type { useStoryLock } from '@workspace/story/use-story-lock'

export interface StoryPageExportContext {
  uid(): WorkspaceUid
  storyId: string
  story: Ref<FullStoryRecord | null>
  lock: ReturnType<typeof useStoryLock>
  flush(): Promise<void>
  /** What the editor's title-page fields show: story title, word total, opened book metadata, profile contact. */
  titlePageContext(): TitlePageContext
  paragraphStyle(): ParagraphStyle
  /** The signed-in author's display name, the author when the title page has none. */
  displayName(): string | null | undefined
  exporting?: Ref<boolean>
}

export const UNTITLED_STORY = 'Untitled Story'

export function useStoryPageExport(context: StoryPageExportContext) {
  const { lock } = context
  const fetchBundle = () => storyApi.exportStory(context.uid(), context.storyId)
  const titlePage: MetaResolver = (field, round) => titlePageValue(field, round, context.titlePageContext())
  return useStoryExport({
    title: () => context.story.value?.title || null,
    isEncrypted: () => !!context.story.value?.encryption,
    flush: context.flush,
    fetchBundle,
    toPlainRevision: async (revision) =>
      ({ ...revision, content: await sealContent(await lock.openStored(revision.content) as StoredContent, null) }),
    openText: lock.openText,
    readBookMeta: (stored) => readBookMeta(stored, lock.openText),
    composeWold: (bundle) => composeWold(bundle),
    async openChapters() {
      await context.flush()
      return exportChapters(await fetchBundle(), lock.openBlock, titlePage)
    },
    exportMeta: () => ({
      title: context.story.value?.title || UNTITLED_STORY,
      author: titlePage('author', null) || context.displayName() || null,
      paragraph_style: context.paragraphStyle(),
    }),
    download: downloadBlob,
    isLockedError: lock.isLockedError,
    onLocked: lock.raiseGate,
    exporting: context.exporting,
  })
}

export type StoryPageExport = ReturnType<typeof useStoryPageExport>
