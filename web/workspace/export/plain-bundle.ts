// A protected story's bundle made readable: what a decrypted story file holds.

import type { BookMeta, BundleChapter, PackRevision, StoryBundle } from '@library/model'

export interface PlainBundleOpeners {
  toPlainRevision(revision: PackRevision): Promise<PackRevision>
  openText(value: unknown): Promise<string>
  readBookMeta(stored: unknown): Promise<BookMeta>
}

const plainRevisions = (revisions: readonly PackRevision[], openers: PlainBundleOpeners) =>
  Promise.all(revisions.map((revision) => openers.toPlainRevision(revision)))

async function plainChapter(chapter: BundleChapter, openers: PlainBundleOpeners): Promise<BundleChapter> {
  const out: BundleChapter = { ...chapter, pack: { ...chapter.pack, revisions: await plainRevisions(chapter.pack.revisions, openers) } }
  if (chapter.synopsis !== undefined) out.synopsis = await openers.openText(chapter.synopsis)
  if (chapter.notes !== undefined) out.notes = await openers.openText(chapter.notes)
  return out
}

/** Every revision, plan text and the book metadata opened, and no `encryption`: it reads like an unprotected story. */
export async function plainBundle(bundle: StoryBundle, openers: PlainBundleOpeners): Promise<StoryBundle> {
  const { encryption: _dropped, ...rest } = bundle
  const bookMeta = await openers.readBookMeta(bundle.story.book_meta)
  const out: StoryBundle = {
    ...rest,
    story: { ...bundle.story, book_meta: Object.keys(bookMeta).length > 0 ? bookMeta : null },
    chapters: await Promise.all(bundle.chapters.map((chapter) => plainChapter(chapter, openers))),
  }
  if (bundle.story_pack) out.story_pack = { ...bundle.story_pack, revisions: await plainRevisions(bundle.story_pack.revisions, openers) }
  return out
}
