// Novel-length benchmark: a 30-chapter story of about 100,000 words whose last chapter has 5,000 paragraphs, in
// Chromium (an account story at the service's stand-in, proofread as a writer turns the pass on, beside a plain
// ProseMirror page of the same paragraphs typed into the same way, in turns) and in the desktop host under Xvfb.
// Prints each figure beside its goal.
// Needs scripts/build-web and scripts/build-host test. Run from web/:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node workspace/story/bench/novel-length.bench.mjs [--keys=N] [--trace=DIR]
// --only=chromium or --only=desktop runs one half; --trace writes Chromium's traces of the typing in the long chapter.
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { parseArgs } from 'node:util'
import { chromiumRows } from './novel/chromium-rows.mjs'
import { desktopRows } from './novel/desktop-rows.mjs'
import { BIG, MIDDLE, countStoryWords, novelChapters } from './novel/novel-story.mjs'

const { values: options } = parseArgs({ options: { keys: { type: 'string', default: '120' }, trace: { type: 'string' }, only: { type: 'string' } } })
const keys = Number(options.keys)

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]
}
const ms = (value) => (value === undefined || value === null ? '-' : `${value.toFixed(1)} ms`)
const mb = (bytes) => `${(bytes / 1e6).toFixed(0)} MB`
const median = (values) => percentile(values, 50)
/** A chapter opening's two parts: the page's own (read, open, build) and the engine's first style, layout and paint. */
const openParts = ({ total, page }) => `(page ${ms(page)}, first layout and paint ${ms(total - page)})`

const rows = []
/** A row: what was measured, the figure, its goal, and the figure as a share of the goal (1.00 = at the goal). */
function row(what, figure, goal, ratio) {
  rows.push({ what, figure, goal, ratio: ratio === undefined ? '' : `${ratio.toFixed(2)}x ${ratio <= 1 ? 'ok' : 'MISSED'}` })
}

const chapters = novelChapters()
console.log(`story: ${chapters.length} chapters, ${countStoryWords(chapters)} words; long chapters ${BIG.paragraphs} and ` +
  `${MIDDLE.paragraphs} paragraphs; ${keys} keys per typing run`)
const workDir = await mkdtemp(join(tmpdir(), 'inkwold-novel-bench-'))
try {
  if (options.only !== 'desktop') {
    const c = await chromiumRows({ chapters, keys, workDir, traceDir: options.trace })
    console.log(`chromium: typing in the long chapter under ${c.bigMarks.spelling} spelling marks and ${c.bigMarks.proofreading} proofreading bars`)
    for (const [size, name] of [[BIG.paragraphs, 'big'], [MIDDLE.paragraphs, 'middle']]) {
      const app = c.app[name]
      const plain = c.plain[name]
      const appP95 = percentile(app.samples, 95)
      const plainP95 = percentile(plain.samples, 95)
      row(`chromium: keydown to next paint p95, ${size} paragraphs (p50 ${ms(median(app.samples))})`,
        ms(appP95), `<= 1.25 x plain page (${ms(plainP95)})`, appP95 / (1.25 * plainP95))
      if (size <= 500) row(`chromium: keydown to next paint p95, ${size} paragraphs`, ms(appP95), '< 16 ms', appP95 / 16)
      row(`chromium: main-thread time per key, ${size} paragraphs (style ${ms(app.style)}, layout ${ms(app.layout)}, script ${ms(app.script)})`,
        ms(app.task), `<= 1.25 x plain page (${ms(plain.task)}: style ${ms(plain.style)}, layout ${ms(plain.layout)})`, app.task / (1.25 * plain.task))
    }
    row('chromium: open the story, warm (median of 3)', ms(median(c.storyOpens)), '< 500 ms', median(c.storyOpens) / 500)
    row(`chromium: open the ${BIG.paragraphs}-paragraph chapter to editable text ${openParts(c.bigOpen)}`, ms(c.bigOpen.total), '< 1000 ms', c.bigOpen.total / 1000)
    row(`chromium: the engine alone: ${BIG.paragraphs} paragraphs under a bare editor root, to first paint (median of 3)`, ms(median(c.plainOpens)), '-')
    row(`chromium: one edited paragraph to "Saved" (waiting on the stand-in service ${ms(c.bigSave.requests)})`, ms(c.bigSave.saved), '< 50 ms', c.bigSave.saved / 50)
    row('chromium: and its offline copy stored (after "Saved")', ms(c.bigSave.stored), '-')
    row('chromium: JS heap after typing in the long chapter', mb(c.app.big.heap), '-')
    if (c.trace) console.log(`chromium trace of the typing: ${c.trace}`)
  }
  if (options.only !== 'chromium') {
    const d = await desktopRows({ chapters, keys })
    const p95 = percentile(d.typed, 95)
    row(`desktop: keydown to next paint p95, ${BIG.paragraphs} paragraphs (p50 ${ms(median(d.typed))})`, ms(p95),
      '<= 1.25 x plain page in Chromium (no plain page in the host)', undefined)
    row('desktop: open the story, cold', ms(d.storyOpens[0]), '-')
    row('desktop: open the story, warm (median of 3)', ms(median(d.storyOpens.slice(1))), '< 500 ms', median(d.storyOpens.slice(1)) / 500)
    const commands = (counted) => `${Object.values(counted).reduce((a, b) => a + b, 0)} (${Object.entries(counted).map(([k, v]) => `${k} ${v}`).join(', ')})`
    row('desktop: host commands to open the story, warm', commands(d.openCommands), 'a handful')
    row(`desktop: open the ${BIG.paragraphs}-paragraph chapter to editable text ${openParts(d.bigOpen)}`, ms(d.bigOpen.total), '< 1000 ms', d.bigOpen.total / 1000)
    row(`desktop: the engine alone: ${BIG.paragraphs} paragraphs under a bare editor root, to first paint (median of 3)`, ms(median(d.plainOpens)), '-')
    row('desktop: one edited paragraph to "Saved"', ms(d.save.saved), '< 50 ms', d.save.saved / 50)
    row('desktop: host commands for that save', commands(d.saveCommands), 'what changed')
    row('desktop: host reads and writes for that save', `read ${(d.saveIo.read / 1e3).toFixed(0)} KB, wrote ${(d.saveIo.written / 1e3).toFixed(0)} KB`, 'what changed')
    const parts = (memory) => `(anonymous ${mb(memory.anonymous)}, mapped files ${mb(memory.files)})`
    row(`desktop: web process memory at the story list, before any story ${parts(d.memoryList)}`, mb(d.memoryList.resident), '-')
    row(`desktop: web process memory with the story open ${parts(d.memoryOpen)}`, mb(d.memoryOpen.resident), '< 250 MB',
      d.memoryOpen.resident / 250e6)
    row(`desktop: web process memory after typing in the long chapter ${parts(d.memoryTyped)}`, mb(d.memoryTyped.resident),
      '< 250 MB', d.memoryTyped.resident / 250e6)
  }
} finally {
  await rm(workDir, { recursive: true, force: true })
  const width = Math.max(...rows.map((r) => r.what.length))
  for (const r of rows) console.log(`${r.what.padEnd(width)}  ${String(r.figure).padStart(9)}  goal ${r.goal}  ${r.ratio}`)
}
