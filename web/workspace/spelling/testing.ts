// For tests and benchmarks in Node: the real engine over the module and word list the web build writes to public/.
import { readFileSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { createLexicon } from '@lexicon'
import type { EditorSpellEngine } from './engine'

function publicFile(name: string): Uint8Array {
  try {
    return new Uint8Array(readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../public', name)))
  } catch {
    throw new Error(`web/public/${name} is missing: run scripts/build-web (or web/lexicon/build.sh web/public) first`)
  }
}

let files: { wasm: Uint8Array, dictionary: Uint8Array } | null = null

/** A new engine of the real word list; the files are read once per process. */
export function loadRealEngine(): Promise<EditorSpellEngine> {
  files ??= { wasm: publicFile('lexicon.wasm'), dictionary: publicFile('lexicon.fst') }
  return createLexicon(files)
}
