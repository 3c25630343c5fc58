// Typing latency in a long chapter: 5,000 paragraphs of 20 words (100,000 words), 200 keystrokes typed into the
// middle paragraph in Chromium. The editor runs as the writing page runs it: the spelling engine loaded from the
// built word list (every fifth paragraph holds a name it does not know) and the proofreading bars drawn for every
// block. Per keystroke it reports:
// - editor: from the input event to the DOM update (ProseMirror has read the browser's insertion, run the plugins,
//   applied the transaction and redrawn; the toolbar has re-rendered): the editor's own work;
// - key to DOM: from the keydown event to that same point, adding the browser's own editing of the contenteditable;
// - key to next task: from keydown to the next task, which also covers style, layout and paint when a frame falls due.
// Run: cd web && node tests/browser/editor-fixture/bench-typing.mjs
import { copyFile, mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { buildEditorFixture } from './build.mjs'
import { launchBrowser, startStaticServer } from '../harness.mjs'

const PARAGRAPHS = 5000
const WORDS_PER_PARAGRAPH = 20
const KEYSTROKES = 200
const WORDS = ['the', 'harbour', 'lantern', 'swung', 'over', 'quiet', 'water', 'while', 'gulls', 'argued']

function chapter() {
  const content = []
  for (let i = 0; i < PARAGRAPHS; i++) {
    const words = Array.from({ length: WORDS_PER_PARAGRAPH }, (_, j) => WORDS[(i + j) % WORDS.length])
    if (i % 5 === 0) words[WORDS_PER_PARAGRAPH >> 1] = 'Aldwyth'
    content.push({
      type: 'paragraph',
      attrs: { block_id: crypto.randomUUID() },
      content: [{ type: 'text', text: `${words.join(' ')}.` }],
    })
  }
  return { type: 'doc', content }
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]
}

const publicDir = fileURLToPath(new URL('../../../public/', import.meta.url))
const outDir = await mkdtemp(join(tmpdir(), 'inkwold-editor-bench-'))
await buildEditorFixture(outDir)
// The engine fetches its module and word list from the site's root, as in the app.
for (const file of ['lexicon.wasm', 'lexicon.fst']) {
  await copyFile(join(publicDir, file), join(outDir, file)).catch(() => {
    throw new Error(`web/public/${file} is missing: run scripts/build-web first`)
  })
}
const server = await startStaticServer(outDir)
const browser = await launchBrowser()
try {
  const page = await browser.context.newPage()
  await page.goto(`${server.origin}/`)
  await page.waitForFunction(() => window.fixture)
  const doc = chapter()
  // The writing page passes a status for every block while a proofreading pass is on; a few are approved.
  const proofState = Object.fromEntries(doc.content.map((block, i) => [block.attrs.block_id, i % 7 === 0 ? 'passed' : 'draft']))
  await page.evaluate(({ doc, proofState }) => window.fixture.mount([{ content: doc, proofState }]), { doc, proofState })
  await page.waitForSelector('.editor-0 .ProseMirror')
  await page.waitForSelector('.editor-0 .spell-error', { timeout: 30000 })
  await page.evaluate((middle) => {
    const editor = window.fixture.editor(0)
    editor.focusBlock(editor.getContent().content[middle].attrs.block_id)
    const samples = { editor: [], keyToDom: [], keyToTask: [] }
    window.samples = samples
    let keydownAt = 0
    let inputAt = 0
    let waitingForDom = false
    window.addEventListener('keydown', () => {
      keydownAt = performance.now()
      const start = keydownAt
      setTimeout(() => samples.keyToTask.push(performance.now() - start), 0)
    }, { capture: true })
    window.addEventListener('input', () => {
      inputAt = performance.now()
      waitingForDom = true
    }, { capture: true })
    // Observers are notified in the order they were made, so this one runs right after the editor's own, which reads
    // the browser's insertion and redraws; the queued microtask then runs after the toolbar's re-render.
    new MutationObserver(() => {
      if (!waitingForDom) return
      waitingForDom = false
      queueMicrotask(() => {
        const end = performance.now()
        samples.editor.push(end - inputAt)
        samples.keyToDom.push(end - keydownAt)
      })
    }).observe(document.querySelector('.editor-0 .ProseMirror'), { subtree: true, childList: true, characterData: true })
  }, PARAGRAPHS / 2)
  const text = 'a quick brown fox jumps over the lazy dog '
  for (let i = 0; i < KEYSTROKES; i++) {
    await page.keyboard.press(text[i % text.length] === ' ' ? 'Space' : text[i % text.length])
  }
  await page.waitForFunction((n) => window.samples.keyToTask.length >= n, KEYSTROKES)
  const samples = await page.evaluate(() => window.samples)
  const typed = await page.evaluate((middle) => window.fixture.editor(0).getContent().content[middle], PARAGRAPHS / 2)
  const typedText = (typed.content ?? []).map((node) => node.text).join('')
  console.log(`paragraphs ${PARAGRAPHS}, words ${PARAGRAPHS * WORDS_PER_PARAGRAPH}, keystrokes ${samples.keyToTask.length}`)
  console.log(`typed paragraph starts with: ${JSON.stringify(typedText.slice(0, 60))}`)
  console.log(`spelling marks ${await page.locator('.editor-0 .spell-error').count()}, ` +
    `proofreading bars ${await page.locator('.editor-0 .ProseMirror > *').evaluateAll((blocks) =>
      blocks.filter((block) => getComputedStyle(block, '::after').content !== 'none').length)}`)
  for (const [name, values] of Object.entries(samples)) {
    const sorted = [...values].sort((a, b) => a - b)
    console.log(`${name.padEnd(10)} median ${percentile(sorted, 50).toFixed(2)} ms, p95 ${percentile(sorted, 95).toFixed(2)} ms, ` +
      `max ${sorted.at(-1).toFixed(2)} ms (${sorted.length} samples)`)
  }
  console.log('goal: p95 under 16 ms')
} finally {
  await browser.close()
  await server.close()
  await rm(outDir, { recursive: true, force: true })
}
