#!/usr/bin/env node
// Writes the spelling engine's word list as sorted `key<TAB>value` lines, from Debian's `scowl` and
// `wordnet-base` packages: `node generate.mjs [output.tsv]` (standard output when no path is given).
// The same installed packages always give byte-identical output.

import { writeFileSync } from 'node:fs'
import { loadInstalledSources } from './sources.mjs'
import { buildWordList, formatTsv } from './word-list.mjs'

const tsv = formatTsv(buildWordList(loadInstalledSources()))
const output = process.argv[2]
if (output) writeFileSync(output, tsv)
else process.stdout.write(tsv)
