// A story database as a portable story bundle, and a bundle's chapters and cut bin written into one.

import { buildBundle, type BundleChapter, type BundleStory, type StoryBundle, type StoryEncryption } from '@library/model'
import type { StoryDbDriver } from '../storage/driver'
import type { StoryRepository } from '../storage/story-repository'
import { planFields } from '../storage/chapter-plan'
import { readChapterPack, readStoryPack, writeBundleChapter, writeStoryPack } from '../storage/packs'

/** The live chapters with their whole history and the cut bin (counter 0); the bin and dictionary stay behind. */
export async function bundleFromStory(store: StoryRepository, driver: StoryDbDriver, exportedAt: number): Promise<StoryBundle> {
  const story = await store.getStory()
  const chapters: BundleChapter[] = []
  for (const chapter of await store.listChapters()) {
    const plan = await store.getChapterPlan(chapter.id)
    chapters.push({
      kind: chapter.kind,
      title: chapter.title,
      pack: await readChapterPack(driver, chapter.id, plan),
      ...planFields(plan),
    } as BundleChapter)
  }
  const cuts = await store.listCuts()
  const storyPack = cuts.length > 0 ? await readStoryPack(driver, cuts, 0) : undefined

  const bundleStory: Record<string, unknown> = { title: story.title, status: story.phase }
  if (story.book_meta !== undefined && story.book_meta !== null) bundleStory.book_meta = story.book_meta
  if (story.page_size !== undefined) bundleStory.page_size = story.page_size
  bundleStory.chapter_numbering = story.chapter_numbering
  if (story.paragraph_style !== undefined) bundleStory.paragraph_style = story.paragraph_style
  if (story.target_wordcount !== undefined) bundleStory.target_wordcount = story.target_wordcount
  const encryption = story.encryption === undefined || story.encryption === null
    ? undefined
    : story.encryption as StoryEncryption
  return buildBundle(bundleStory as unknown as BundleStory, chapters, exportedAt, storyPack, encryption)
}

/**
 * Each chapter as a new chapter (new id, bundle order), then the cut bin, all in one transaction: a story file
 * writes back (browser) or syncs (desktop) once per transaction, so one per chapter made a long story's import
 * cost grow with the square of its length. A failed import is discarded whole anyway.
 */
export async function writeBundleContent(
  driver: StoryDbDriver, chapters: readonly BundleChapter[], storyPack: StoryBundle['story_pack'],
): Promise<void> {
  await driver.transaction(async () => {
    for (const [index, chapter] of chapters.entries()) {
      await writeBundleChapter(driver, crypto.randomUUID(), chapter, index)
    }
    if (storyPack) await writeStoryPack(driver, storyPack)
  })
}

/** The story fields of a bundle that are present, as a repository patch. */
export function bundleStoryPatch(story: BundleStory) {
  const patch: Record<string, unknown> = { phase: story.status }
  for (const field of ['book_meta', 'page_size', 'chapter_numbering', 'paragraph_style', 'target_wordcount'] as const) {
    if (story[field] !== undefined) patch[field] = story[field]
  }
  return patch
}
