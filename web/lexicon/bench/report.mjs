// Prints the benchmark's table from the JSON figures of the native run and, when given, the
// WebAssembly run: each checker's figures and the engine's ratios to both peers, then the goals.
//   node report.mjs native.json [wasm.json]
import { existsSync, readFileSync } from 'node:fs'

const PEERS = ['Hunspell', 'Nuspell']
const ENGINE = 'Lexicon'
const GOALS = { checkOverNuspell: 2, suggestP95OverHunspell: 20 }

const read = (path) => (path && existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : null)
const native = read(process.argv[2])
const wasm = read(process.argv[3])
if (!native) throw new Error('usage: node report.mjs native.json [wasm.json]')

const peers = Object.fromEntries(PEERS.map((name) => [name, native.checkers[name]]))

// Rows: the peers, then each engine run (native, WebAssembly) by its known-word test and its text check.
const rows = PEERS.map((name) => ({ label: `${name} (native)`, check: peers[name].check_words_per_second, ...peers[name] }))
for (const [setting, run] of [['native', native], ['wasm', wasm]]) {
  const engine = run?.checkers?.[ENGINE]
  if (!engine) continue
  rows.push({ label: `${ENGINE} ${setting}, per word`, check: engine.check_words_per_second, ...engine, engine: true })
  rows.push({ label: `${ENGINE} ${setting}, checkText`, check: engine.check_text_words_per_second, engine: true })
}

const fixed = (value, digits) => (value === undefined ? '' : value.toFixed(digits))
const times = (value) => (value === undefined || !Number.isFinite(value) ? '' : `${value.toFixed(1)}x`)
const table = [['checker', 'words/s', 'vs Hunspell', 'vs Nuspell', 'suggest mean ms', 'p95 ms', 'max ms', 'top-5', 'p95 vs Hunspell']]
for (const row of rows) {
  table.push([
    row.label,
    `${(row.check / 1e6).toFixed(2)} M`,
    row.engine ? times(row.check / peers.Hunspell.check_words_per_second) : '',
    row.engine ? times(row.check / peers.Nuspell.check_words_per_second) : '',
    fixed(row.suggest_mean_ms, 3),
    fixed(row.suggest_p95_ms, 3),
    fixed(row.suggest_max_ms, 3),
    row.top5_share === undefined ? '' : `${(row.top5_share * 100).toFixed(1)} %`,
    row.engine && row.suggest_p95_ms !== undefined ? times(peers.Hunspell.suggest_p95_ms / row.suggest_p95_ms) : '',
  ])
}
const widths = table[0].map((_, column) => Math.max(...table.map((cells) => cells[column].length)))
console.log(`${native.words} words checked, ${native.typos} typos (one edit each, of words all checkers know)\n`)
for (const cells of table) console.log(cells.map((cell, column) => cell.padEnd(widths[column])).join('  '))

console.log('\nGoals:')
for (const [setting, run] of [['native', native], ['wasm', wasm]]) {
  const engine = run?.checkers?.[ENGINE]
  if (!engine) {
    console.log(`  ${setting}: not measured (engine not built)`)
    continue
  }
  const check = Math.max(engine.check_words_per_second, engine.check_text_words_per_second ?? 0)
  const checkRatio = check / peers.Nuspell.check_words_per_second
  const suggestRatio = peers.Hunspell.suggest_p95_ms / engine.suggest_p95_ms
  const verdict = (ok) => (ok ? 'met' : 'NOT met')
  const percent = (share) => `${(share * 100).toFixed(1)} %`
  console.log(
    `  ${setting}: checking ${times(checkRatio)} Nuspell (goal ${GOALS.checkOverNuspell}x: ` +
      `${verdict(checkRatio >= GOALS.checkOverNuspell)}); suggest p95 ${times(suggestRatio)} faster than ` +
      `Hunspell (goal ${GOALS.suggestP95OverHunspell}x: ${verdict(suggestRatio >= GOALS.suggestP95OverHunspell)}); ` +
      `top-5 ${percent(engine.top5_share)} vs Hunspell ${percent(peers.Hunspell.top5_share)} ` +
      `(${verdict(engine.top5_share >= peers.Hunspell.top5_share)})`,
  )
}
