// Guest stories for the browser tests and the benchmark: made in Node by the app's own local story service
// over an in-memory store, and answered as the browser storage entries that hold them.
import { fileURLToPath } from 'node:url'
import { createServer } from 'vite'

const web = fileURLToPath(new URL('../../../', import.meta.url))

/**
 * `chapters`: one list of paragraph texts per chapter (the first chapter is the story's own "Chapter 1");
 * `status`: the story's status, when not the new story's "drafting".
 * Answers {storyId, chapterIds, storage}.
 */
export function seedGuestStory({ title = 'Salt', chapters = [[]], status } = {}) {
  return withModules(async (load) => {
    const { BrowserStoryBackend } = await load('/library/storage/browser-story-backend.ts')
    const items = new Map()
    const store = {
      getItem: (key) => items.get(key) ?? null,
      setItem: (key, value) => { items.set(key, value) },
      removeItem: (key) => { items.delete(key) },
      keys: () => [...items.keys()],
    }
    const seeded = await writeStory(load, new BrowserStoryBackend(store), { title, chapters, status })
    return { ...seeded, storage: Object.fromEntries(items) }
  })
}

/**
 * The same story as a story file of the desktop's application-data folder, written through the host's own
 * story-database commands (the bridge executable of the host build). Answers {storyId, chapterIds}.
 */
export function seedDesktopStory(appDataDir, { title = 'Salt', chapters = [[]] } = {}) {
  return withModules(async (load) => {
    const { HostStoryBackend } = await load('/library/storage/host-story-backend.ts')
    const { startBridge } = await load('/library/storage/testing/wold-db-bridge.ts')
    const { nodeDesktopFiles } = await load('/library/storage/testing/node-desktop-files.ts')
    const files = nodeDesktopFiles(appDataDir)
    await files.mkdir('wolds', { recursive: true })
    const bridge = startBridge(`${appDataDir}/wolds`)
    try {
      return await writeStory(load, new HostStoryBackend(bridge.invoke, files), { title, chapters })
    } finally {
      await bridge.stop()
    }
  })
}

/**
 * Runs `task` with a loader of the app's TypeScript modules. The loader opens no port (a middleware-mode
 * server would otherwise listen on the fixed hot-reload port, which clashes between parallel runs) and scans
 * no dependencies for a browser that never comes.
 */
async function withModules(task) {
  const vite = await createServer({
    root: web,
    configFile: false,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, ws: false, watch: null },
    optimizeDeps: { noDiscovery: true },
    resolve: { alias: { '@shell': `${web}shell`, '@library': `${web}library`, '@workspace': `${web}workspace` } },
  })
  try {
    return await task((path) => vite.ssrLoadModule(path))
  } finally {
    await vite.close()
  }
}

async function writeStory(load, backend, { title, chapters, status }) {
  const { LocalStoryService } = await load('/library/services/local-story-service.ts')
  const { countWords, sealContent, wrapContent } = await load('/library/model/index.ts')
  const service = new LocalStoryService(backend, () => Date.now())
  const story = await service.createStory({ title })
  if (status) await service.saveStoryMeta(story.id, { status })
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
  return { storyId: story.id, chapterIds }
}
