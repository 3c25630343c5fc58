// Word import speed: a 150,000-word .docx of 30 chapters imported into a guest story in Chromium (from the file
// chosen to the dialog's chapter list, and from "Import" to the opened story), next to pandoc converting the
// same file to Markdown. Needs the built front end (scripts/build-web).
//   cd web && node library/import/bench/word-import.bench.mjs [runs]
import { execFile } from 'node:child_process'
import { mkdtemp, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { performance } from 'node:perf_hooks'
import { promisify } from 'node:util'
import { Document, HeadingLevel, Packer, Paragraph, TextRun } from 'docx'
import { launchBrowser, openApp, startStaticServer, waitForMount } from '../../../tests/browser/harness.mjs'

const CHAPTERS = 30
const WORDS = 150_000
const WORDS_PER_PARAGRAPH = 100
const RUNS = Number(process.argv[2] ?? 3)
const VOCABULARY = 'the rain fell softly over quiet hills while she walked home remembering every word he never said'.split(' ')

function paragraphText(seed) {
  const words = []
  for (let i = 0; i < WORDS_PER_PARAGRAPH; i++) words.push(VOCABULARY[(seed * 7 + i * 13) % VOCABULARY.length])
  return words.join(' ')
}

async function manuscript() {
  const children = []
  const paragraphsPerChapter = WORDS / CHAPTERS / WORDS_PER_PARAGRAPH
  for (let chapter = 0; chapter < CHAPTERS; chapter++) {
    children.push(new Paragraph({ text: `Chapter ${chapter + 1}`, heading: HeadingLevel.HEADING_1 }))
    for (let p = 0; p < paragraphsPerChapter; p++) {
      const text = paragraphText(chapter * 1000 + p)
      // A word in italics now and then, as in a real manuscript.
      children.push(new Paragraph({ children: [new TextRun(text.slice(0, 40)), new TextRun({ text: text.slice(40, 60), italics: true }), new TextRun(text.slice(60))] }))
    }
  }
  return Buffer.from(await Packer.toBuffer(new Document({ sections: [{ children }] })))
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

async function timePandoc(path) {
  const run = promisify(execFile)
  const started = performance.now()
  await run('/usr/bin/pandoc', [path, '-f', 'docx', '-t', 'markdown', '-o', '/dev/null'], { maxBuffer: 1 << 28 })
  return performance.now() - started
}

async function timeImport(server, bytes) {
  const browser = await launchBrowser()
  try {
    const { page } = await openApp(browser.context, server.origin, { path: '/stories', storage: { 'iw-local-stories': '1' } })
    await waitForMount(page)
    await page.getByText('My Stories').waitFor()
    const chosen = performance.now()
    await page.locator('.story-library input[type=file]').setInputFiles({ name: 'novel.docx', mimeType: 'application/octet-stream', buffer: bytes })
    await page.getByText(`${CHAPTERS} chapters:`).waitFor({ timeout: 120_000 })
    const listed = performance.now()
    await page.getByRole('button', { name: 'Import', exact: true }).last().click()
    await page.waitForFunction(() => /^#\/stories\/[0-9a-f-]{36}$/.test(window.location.hash), null, { timeout: 120_000 })
    const opened = performance.now()
    return { convert: listed - chosen, store: opened - listed, total: opened - chosen }
  } finally {
    await browser.close()
  }
}

const folder = await mkdtemp(join(tmpdir(), 'inkwold-word-bench-'))
const server = await startStaticServer()
try {
  const bytes = await manuscript()
  const path = join(folder, 'novel.docx')
  await writeFile(path, bytes)
  console.log(`${WORDS} words in ${CHAPTERS} chapters, ${(bytes.length / 1024).toFixed(0)} KiB; median of ${RUNS} runs`)
  const pandoc = []
  const imports = []
  for (let run = 0; run < RUNS; run++) {
    pandoc.push(await timePandoc(path))
    imports.push(await timeImport(server, bytes))
  }
  const ms = (value) => `${value.toFixed(0).padStart(6)} ms`
  console.log(`pandoc docx -> markdown       ${ms(median(pandoc))}`)
  console.log(`import: file to chapter list  ${ms(median(imports.map((entry) => entry.convert)))}`)
  console.log(`import: Import to opened story${ms(median(imports.map((entry) => entry.store)))}`)
  console.log(`import: total                 ${ms(median(imports.map((entry) => entry.total)))}`)
  console.log(`ratio total / pandoc          ${(median(imports.map((entry) => entry.total)) / median(pandoc)).toFixed(2)}x`)
} finally {
  await server.close()
  await rm(folder, { recursive: true, force: true })
}
