#!/usr/bin/env node
// Writes the spelling engine's word list as sorted `key<TAB>value` lines, from Debian's `scowl` and
// `wordnet-base` packages: `node generate.mjs [output.tsv]` (standard output when no path is given).
// The same installed packages always give byte-identical output.

import { readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { parseScowlFileName, readScowlLists } from './scowl.mjs'
import { PARTS_OF_SPEECH, buildWordNet } from './wordnet.mjs'
import { buildWordList, formatTsv, usesScowlList } from './word-list.mjs'

const SCOWL_DIR = '/usr/share/dict/scowl'
const WORDNET_DIR = '/usr/share/wordnet'

function readText(path) {
  return readFileSync(path, 'utf8')
}

function loadScowl() {
  const names = readdirSync(SCOWL_DIR)
    .filter((name) => {
      const list = parseScowlFileName(name)
      return list !== null && usesScowlList(list)
    })
    .sort()
  return readScowlLists(names.map((name) => ({ name, text: readText(join(SCOWL_DIR, name)) })))
}

function loadWordNet() {
  const files = { index: {}, data: {}, exceptions: {}, senseCounts: readText(join(WORDNET_DIR, 'cntlist.rev')) }
  for (const pos of PARTS_OF_SPEECH) {
    files.index[pos] = readText(join(WORDNET_DIR, `index.${pos}`))
    files.data[pos] = readText(join(WORDNET_DIR, `data.${pos}`))
    files.exceptions[pos] = readText(join(WORDNET_DIR, `${pos}.exc`))
  }
  return buildWordNet(files)
}

const tsv = formatTsv(buildWordList({ scowl: loadScowl(), wordnet: loadWordNet() }))
const output = process.argv[2]
if (output) writeFileSync(output, tsv)
else process.stdout.write(tsv)
