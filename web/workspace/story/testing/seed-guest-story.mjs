// Stories for the browser tests and the benchmarks: guest stories made in Node by the app's own local story service
// over an in-memory store (answered as the browser storage entries that hold them), the same in a desktop story
// file, and account stories stored at the web service's stand-in.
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
 * The same story for an account at the service (its stand-in): every chapter one pack of one revision per paragraph,
 * saved over the chapter's empty head (the story's own first chapter is the first). `call(method, path, body)` answers the service's JSON for the account's paths.
 * Answers {storyId, chapterIds}.
 */
export function seedAccountStory(call, { title = 'Salt', chapters = [[]] } = {}) {
  return withModules(async (load) => {
    const { countWords, sealContent, wrapContent } = await load('/library/model/index.ts')
    const story = await call('POST', 'stories', { title })
    // A new story comes with its first chapter.
    const chapterIds = story.segments.map((segment) => segment.id)
    for (const [index, paragraphs] of chapters.entries()) {
      const id = chapterIds[index]
        ?? (await call('POST', `stories/${story.id}/segments`, { kind: 'chapter', title: `Chapter ${index + 1}` })).id
      chapterIds[index] = id
      const head = await call('GET', `stories/${story.id}/segments/${id}`)
      const now = Date.now()
      const revisions = await Promise.all(paragraphs.map(async (text) => {
        const node = { type: 'paragraph', attrs: { block_id: crypto.randomUUID() }, content: [{ type: 'text', text }] }
        return {
          block_id: node.attrs.block_id, rev_no: 0, content: await sealContent(wrapContent(node), null), created_in_phase: 'drafting',
          created_at: now, last_edited_at: now, settled_at: null, word_count: countWords(node),
        }
      }))
      const [manifest] = head.content.manifests
      const pack = {
        ...head.content,
        manifests: [{ ...manifest, save_counter: manifest.save_counter + 1, entries: revisions.map(({ block_id }) => ({ block_id, rev_no: 0 })) }],
        revisions,
      }
      const wordCount = revisions.reduce((sum, revision) => sum + revision.word_count, 0)
      await call('POST', `stories/${story.id}/segments/${id}/pack`, {
        pack, base: { manifestId: head.manifest_id, counter: head.save_counter }, word_count: wordCount,
      })
    }
    return { storyId: story.id, chapterIds }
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
    resolve: { alias: { '@shell': `${web}shell`, '@library': `${web}library`, '@workspace': `${web}workspace`, '@lexicon': `${web}lexicon` } },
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
