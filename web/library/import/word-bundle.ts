// The story bundle of a Word import: one new drafting story whose chapters each hold their whole text as one
// block, split into blocks when the chapter is first opened.

import {
  buildBundle, countWords, newChapterPack, sealContent, wrapContent, type BundleChapter, type StoryBundle,
} from '@library/model'
import type { ImportedChapter } from './split'

const PHASE = 'drafting'
const UNTITLED = 'Untitled Story'

export async function wordImportBundle(title: string, chapters: ImportedChapter[], now: number = Date.now()): Promise<StoryBundle> {
  const bundleChapters: BundleChapter[] = await Promise.all(chapters.map(async (chapter) => ({
    kind: 'chapter' as const,
    title: chapter.title,
    pack: newChapterPack(await sealContent(wrapContent(chapter.doc), null), countWords(chapter.doc), PHASE, now),
  })))
  return buildBundle({ title: title.trim() || UNTITLED, status: PHASE }, bundleChapters, now)
}
