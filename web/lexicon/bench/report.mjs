// Prints the benchmark's tables from the JSON figures of the native run and, when given, the WebAssembly run: each
// checker's figures and the engine's ratios to both peers, the goals, then each checker's verdicts on the sentences.
// Check-only runs given after them (native ones, then "--", then WebAssembly ones) count too: each checker's
// fastest throughput of all its runs is reported.
//   node report.mjs native.json [wasm.json [sentences.tsv [native-checks.json... [-- wasm-checks.json...]]]]
import { existsSync, readFileSync } from 'node:fs'

const PEERS = ['Hunspell', 'Nuspell']
const ENGINE = 'Lexicon'
const GOALS = { checkOverNuspell: 2, suggestP95OverHunspell: 20 }

const read = (path) => (path && existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : null)
const native = read(process.argv[2])
const wasm = read(process.argv[3])
if (!native) throw new Error('usage: node report.mjs native.json [wasm.json [sentences.tsv [checks.json... [-- checks.json...]]]]')
const sentences = process.argv[4] ? readFileSync(process.argv[4], 'utf8').trimEnd().split('\n').map((line) => line.split('\t')) : []

// Each checker's fastest throughput over its full run and its check-only runs.
function takeFastest(run, checkRuns) {
  for (const checks of checkRuns.map(read).filter(Boolean)) {
    for (const [name, figures] of Object.entries(checks.checkers)) {
      for (const [field, value] of Object.entries(figures)) {
        if (field.endsWith('_words_per_second')) run.checkers[name][field] = Math.max(run.checkers[name][field] ?? 0, value)
      }
    }
  }
}
const checkRuns = process.argv.slice(5)
const separator = checkRuns.indexOf('--')
takeFastest(native, separator < 0 ? checkRuns : checkRuns.slice(0, separator))
if (wasm && separator >= 0) takeFastest(wasm, checkRuns.slice(separator + 1))

const peers = Object.fromEntries(PEERS.map((name) => [name, native.checkers[name]]))
const runs = [['native', native.checkers[ENGINE]], ['wasm', wasm?.checkers?.[ENGINE]]].filter(([, engine]) => engine)

// Rows: the peers, then each engine run (native, WebAssembly) by its known-word test, its text check and, for the
// WebAssembly run, the editor's path from a paragraph's text to its marks.
const rows = PEERS.map((name) => ({ label: `${name} (native)`, check: peers[name].check_words_per_second, ...peers[name] }))
for (const [setting, engine] of runs) {
  rows.push({ label: `${ENGINE} ${setting}, per word`, check: engine.check_words_per_second, ...engine, engine: true })
  rows.push({
    label: `${ENGINE} ${setting}, checkText`,
    check: engine.check_text_words_per_second,
    known_words: engine.check_text_known_words,
    engine: true,
  })
  if (engine.editor_words_per_second) {
    rows.push({
      label: `${ENGINE} ${setting}, editor marks`,
      check: engine.editor_words_per_second,
      known_words: native.words - engine.editor_marks,
      engine: true,
    })
  }
}

const fixed = (value, digits) => (value === undefined ? '' : value.toFixed(digits))
const times = (value) => (value === undefined || !Number.isFinite(value) ? '' : `${value.toFixed(1)}x`)
const percent = (share) => (share === undefined ? '' : `${(share * 100).toFixed(1)} %`)
const table = [[
  'checker', 'words/s', 'vs Hunspell', 'vs Nuspell', 'flagged', 'suggest mean ms', 'p95 ms', 'max ms', 'top-1', 'top-5',
  'variants accepted',
]]
for (const row of rows) {
  table.push([
    row.label,
    `${(row.check / 1e6).toFixed(2)} M`,
    row.engine ? times(row.check / peers.Hunspell.check_words_per_second) : '',
    row.engine ? times(row.check / peers.Nuspell.check_words_per_second) : '',
    row.known_words === undefined ? '' : String(native.words - row.known_words),
    fixed(row.suggest_mean_ms, 3),
    fixed(row.suggest_p95_ms, 3),
    fixed(row.suggest_max_ms, 3),
    percent(row.top1_share),
    percent(row.top5_share),
    row.variants_accepted === undefined ? '' : String(row.variants_accepted),
  ])
}
printTable(table)

function printTable(cells) {
  const widths = cells[0].map((_, column) => Math.max(...cells.map((row) => row[column].length)))
  for (const row of cells) console.log(row.map((cell, column) => cell.padEnd(widths[column])).join('  ').trimEnd())
}

console.log(
  `\nwords/s: each checker's fastest pass over its runs, native and WebAssembly in turns.` +
  `\n${native.words} words checked; ${native.typos} typos (one edit each, of words all checkers know, that none ` +
    `accepts); ${native.variants ?? 0} one-edit variants of such words, not filtered (a few are real words).`,
)

console.log('\nGoals:')
for (const [setting, engine] of [['native', native.checkers[ENGINE]], ['wasm', wasm?.checkers?.[ENGINE]]]) {
  if (!engine) {
    console.log(`  ${setting}: not measured (engine not built)`)
    continue
  }
  const check = Math.max(engine.check_words_per_second, engine.check_text_words_per_second ?? 0)
  const checkRatio = check / peers.Nuspell.check_words_per_second
  const suggestRatio = peers.Hunspell.suggest_p95_ms / engine.suggest_p95_ms
  const verdict = (ok) => (ok ? 'met' : 'NOT met')
  let line =
    `  ${setting}: checking ${times(checkRatio)} Nuspell (goal ${GOALS.checkOverNuspell}x: ` +
    `${verdict(checkRatio >= GOALS.checkOverNuspell)}); suggest p95 ${times(suggestRatio)} faster than ` +
    `Hunspell (goal ${GOALS.suggestP95OverHunspell}x: ${verdict(suggestRatio >= GOALS.suggestP95OverHunspell)}); ` +
    `top-5 ${percent(engine.top5_share)} vs Hunspell ${percent(peers.Hunspell.top5_share)} ` +
    `(${verdict(engine.top5_share >= peers.Hunspell.top5_share)})`
  if (engine.editor_words_per_second) {
    const editorRatio = engine.editor_words_per_second / peers.Nuspell.check_words_per_second
    line += `; editor marks ${times(editorRatio)} Nuspell (goal ${GOALS.checkOverNuspell}x: ${verdict(editorRatio >= GOALS.checkOverNuspell)})`
  }
  console.log(line)
}

if (sentences.length > 0) {
  console.log('\nWords each checker flags ("ok": none):')
  const verdicts = [
    ...PEERS.map((name) => [name, peers[name].sentences]),
    ...runs.map(([setting, engine]) => [`${ENGINE} ${setting}`, engine.sentences]),
  ].filter(([, flagged]) => flagged)
  const sentenceTable = [['group', 'sentence', ...verdicts.map(([name]) => name)]]
  sentences.forEach(([group, sentence], i) => {
    sentenceTable.push([group, sentence, ...verdicts.map(([, flagged]) => (flagged[i].length ? flagged[i].join(' ') : 'ok'))])
  })
  printTable(sentenceTable)
}
