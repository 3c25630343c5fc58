// The spelling engine as WebAssembly in Node, through its JS binding, on the native run's text, typos, variants and
// sentences; also the editor's own path (each paragraph's text to its marks, through the spelling plugin).
//   node bench_wasm.mjs <binding.js> <lexicon.wasm> <lexicon.fst> <corpus.txt> <typos.tsv> <variants.txt> <sentences.tsv>
//   node bench_wasm.mjs --checks-only <binding.js> <lexicon.wasm> <lexicon.fst> <corpus.txt>
// Prints the same JSON figures as the native run, for the engine only; with --checks-only, only the check
// throughputs (run.sh alternates such runs with the native ones).
import { readFileSync } from 'node:fs'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { runnerImport } from 'vite'

// The fastest of several passes is the one least disturbed by other work on the machine.
const THROUGHPUT_ROUNDS = 5
const SUGGESTION_LIMIT = 5

const checksOnly = process.argv[2] === '--checks-only'
const [bindingPath, wasmPath, wordListPath, corpusPath, typosPath, variantsPath, sentencesPath] = process.argv.slice(checksOnly ? 3 : 2)
const binding = await import(pathToFileURL(bindingPath).href)
await binding.default({ module_or_path: readFileSync(wasmPath) })
const lexicon = new binding.Lexicon(new Uint8Array(readFileSync(wordListPath)))

const linesOf = (path) => {
  const lines = readFileSync(path, 'utf8').split('\n')
  if (lines.at(-1) === '') lines.pop()
  return lines
}
const lines = linesOf(corpusPath)
// The native run's tokenizer: ASCII letters joined by inner apostrophes.
const words = lines.flatMap((line) => line.match(/[A-Za-z]+(?:'[A-Za-z]+)*/g) ?? [])

function bestWordsPerSecond(checkAll) {
  let best = Infinity
  let counted = 0
  for (let round = 0; round < THROUGHPUT_ROUNDS; round++) {
    const start = performance.now()
    counted = checkAll()
    best = Math.min(best, performance.now() - start)
  }
  return { wordsPerSecond: words.length / (best / 1000), counted }
}

const perWord = bestWordsPerSecond(() => words.reduce((known, word) => known + (lexicon.isKnown(word) ? 1 : 0), 0))
const perText = bestWordsPerSecond(() => lines.reduce((unknown, line) => unknown + lexicon.checkText(line).length / 2, 0))

const webRoot = fileURLToPath(new URL('../../', import.meta.url))
const { module: editorPath } = await runnerImport(fileURLToPath(new URL('./editor-path.ts', import.meta.url)), {
  root: webRoot,
  configFile: false,
  logLevel: 'silent',
  resolve: { alias: { '@library': `${webRoot}library`, '@workspace': `${webRoot}workspace` } },
})
const editor = editorPath.measureEditorPath(lexicon, lines, THROUGHPUT_ROUNDS)
if (editor.marks !== perText.counted) {
  throw new Error(`the editor marked ${editor.marks} words where the engine finds ${perText.counted}: its figure would not cover them all`)
}

if (checksOnly) {
  const checks = {
    check_words_per_second: perWord.wordsPerSecond,
    check_text_words_per_second: perText.wordsPerSecond,
    editor_words_per_second: words.length / editor.seconds,
  }
  console.log(JSON.stringify({ words: words.length, checkers: { Lexicon: checks } }))
  process.exit(0)
}

const typos = linesOf(typosPath).map((line) => line.split('\t'))
const variants = linesOf(variantsPath)
const sentences = linesOf(sentencesPath).map((line) => line.split('\t')[1])
lexicon.suggest('warmup', SUGGESTION_LIMIT)
const millis = []
let top1 = 0
let top5 = 0
for (const [typo, intended] of typos) {
  const start = performance.now()
  const suggestions = lexicon.suggest(typo, SUGGESTION_LIMIT)
  millis.push(performance.now() - start)
  if (suggestions[0] === intended) top1++
  if (suggestions.slice(0, 5).includes(intended)) top5++
}
millis.sort((a, b) => a - b)
const nearestRank = (p) => millis[Math.min(millis.length, Math.max(1, Math.ceil((p / 100) * millis.length))) - 1]

const flaggedIn = (sentence) => {
  const ranges = lexicon.checkText(sentence)
  const flagged = []
  for (let i = 0; i + 1 < ranges.length; i += 2) flagged.push(sentence.slice(ranges[i], ranges[i + 1]))
  return flagged
}
const figures = {
  check_words_per_second: perWord.wordsPerSecond,
  known_words: perWord.counted,
  check_text_words_per_second: perText.wordsPerSecond,
  check_text_known_words: words.length - perText.counted,
  editor_words_per_second: words.length / editor.seconds,
  editor_marks: editor.marks,
  suggest_mean_ms: millis.reduce((sum, ms) => sum + ms, 0) / millis.length,
  suggest_p95_ms: nearestRank(95),
  suggest_max_ms: millis.at(-1),
  top1_share: top1 / typos.length,
  top5_share: top5 / typos.length,
  variants_accepted: variants.filter((variant) => lexicon.isKnown(variant)).length,
  sentences: sentences.map(flaggedIn),
}
lexicon.free()
console.log(JSON.stringify({ words: words.length, typos: typos.length, variants: variants.length, checkers: { Lexicon: figures } }))
