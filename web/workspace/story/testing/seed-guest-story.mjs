// Guest stories for the browser tests and the benchmark: made in Node by the app's own local story service
// over an in-memory store, and answered as the browser storage entries that hold them.
import { fileURLToPath } from 'node:url'
import { createServer } from 'vite'

const web = fileURLToPath(new URL('../../../', import.meta.url))

/**
 * `chapters`: one list of paragraph texts per chapter (the first chapter is the story's own "Chapter 1").
 * Answers {storyId, chapterIds, storage}.
 */
export async function seedGuestStory({ title = 'Salt', chapters = [[]] } = {}) {
  const vite = await createServer({
    root: web,
    configFile: false,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, watch: null },
    resolve: { alias: { '@shell': `${web}shell`, '@library': `${web}library`, '@workspace': `${web}workspace` } },
  })
  try {
    const { LocalStoryService } = await vite.ssrLoadModule('/library/services/local-story-service.ts')
    const { BrowserStoryBackend } = await vite.ssrLoadModule('/library/storage/browser-story-backend.ts')
    const { countWords, sealContent, wrapContent } = await vite.ssrLoadModule('/library/model/index.ts')
    const items = new Map()
    const store = {
      getItem: (key) => items.get(key) ?? null,
      setItem: (key, value) => { items.set(key, value) },
      removeItem: (key) => { items.delete(key) },
      keys: () => [...items.keys()],
    }
    const service = new LocalStoryService(new BrowserStoryBackend(store), () => Date.now())
    const story = await service.createStory({ title })
    const chapterIds = [(await service.fetchStory(story.id)).segments[0].id]
    for (let index = 1; index < chapters.length; index++) {
      chapterIds.push((await service.addSegment(story.id, { kind: 'chapter', title: `Chapter ${index + 1}` })).id)
    }
    for (const [index, paragraphs] of chapters.entries()) {
      if (paragraphs.length === 0) continue
      const { manifestId, counter } = await service.fetchChapterDoc(story.id, chapterIds[index])
      const changed = await Promise.all(paragraphs.map(async (text) => {
        const node = { type: 'paragraph', attrs: { block_id: crypto.randomUUID() }, content: [{ type: 'text', text }] }
        return { blockId: node.attrs.block_id, wordCount: countWords(node), content: await sealContent(wrapContent(node), null) }
      }))
      await service.saveChapterEdit(story.id, chapterIds[index], {
        order: changed.map((block) => block.blockId), changed, baseManifestId: manifestId, baseCounter: counter,
      })
    }
    return { storyId: story.id, chapterIds, storage: Object.fromEntries(items) }
  } finally {
    await vite.close()
  }
}
