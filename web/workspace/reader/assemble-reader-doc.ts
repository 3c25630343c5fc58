// A shared chapter as one document. Shared stories are never protected, so every revision opens without a key;
// one sealed with a key fails with the locked error.
import { EMPTY_DOC, isChapterPack, openIfSealed, unwrapContent, type ManuscriptDoc } from '@library/model'
import { assemblePackDoc } from '@workspace/story/chapter-diff'

export async function assembleReaderDoc(pack: unknown): Promise<ManuscriptDoc> {
  if (!isChapterPack(pack)) throw new Error('assembleReaderDoc: not a valid ChapterPack')
  return assemblePackDoc(pack, async (content) => unwrapContent(await openIfSealed(content, null)), {
    onMissingRevision: 'throw',
    emptyDoc: () => EMPTY_DOC,
  })
}
