// Reads the word list's sources as Debian installs them: the `scowl` lists and the `wordnet-base` database.

import { readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { parseScowlFileName, readScowlLists } from './scowl.mjs'
import { PARTS_OF_SPEECH, buildWordNet } from './wordnet.mjs'
import { usesScowlList } from './word-list.mjs'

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

/** SCOWL's entries and the WordNet view, from the installed packages. */
export function loadInstalledSources() {
  return { scowl: loadScowl(), wordnet: loadWordNet() }
}
