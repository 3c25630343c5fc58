// The spelling engine as WebAssembly in Node, through its JS binding, on the native run's text and typos.
//   node bench_wasm.mjs <binding.js> <lexicon.wasm> <lexicon.fst> <corpus.txt> <typos.tsv>
// Prints the same JSON figures as the native run, for the engine only.
import { readFileSync } from 'node:fs'
import { pathToFileURL } from 'node:url'

// The fastest of several passes is the one least disturbed by other work on the machine.
const THROUGHPUT_ROUNDS = 5
const SUGGESTION_LIMIT = 5

const [bindingPath, wasmPath, wordListPath, corpusPath, typosPath] = process.argv.slice(2)
const binding = await import(pathToFileURL(bindingPath).href)
await binding.default({ module_or_path: readFileSync(wasmPath) })
const lexicon = new binding.Lexicon(new Uint8Array(readFileSync(wordListPath)))

const lines = readFileSync(corpusPath, 'utf8').split('\n')
if (lines.at(-1) === '') lines.pop()
// The native run's tokenizer: ASCII letters joined by inner apostrophes.
const words = lines.flatMap((line) => line.match(/[A-Za-z]+(?:'[A-Za-z]+)*/g) ?? [])
const typos = readFileSync(typosPath, 'utf8').trimEnd().split('\n').map((line) => line.split('\t'))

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

lexicon.suggest('warmup', SUGGESTION_LIMIT)
const millis = []
let top5 = 0
for (const [typo, intended] of typos) {
  const start = performance.now()
  const suggestions = lexicon.suggest(typo, SUGGESTION_LIMIT)
  millis.push(performance.now() - start)
  if (suggestions.slice(0, 5).includes(intended)) top5++
}
millis.sort((a, b) => a - b)
const nearestRank = (p) => millis[Math.min(millis.length, Math.max(1, Math.ceil((p / 100) * millis.length))) - 1]
lexicon.free()

const figures = {
  check_words_per_second: perWord.wordsPerSecond,
  known_words: perWord.counted,
  suggest_mean_ms: millis.reduce((sum, ms) => sum + ms, 0) / millis.length,
  suggest_p95_ms: nearestRank(95),
  suggest_max_ms: millis.at(-1),
  top5_share: top5 / typos.length,
  check_text_words_per_second: perText.wordsPerSecond,
}
console.log(JSON.stringify({ words: words.length, typos: typos.length, checkers: { Lexicon: figures } }))
