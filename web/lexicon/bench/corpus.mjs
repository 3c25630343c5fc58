// Writes the benchmark's text: every gloss of WordNet (definitions and examples), one a line.
//   node corpus.mjs <out.txt>
import { readFileSync, writeFileSync } from 'node:fs'

const WORDNET_DIR = '/usr/share/wordnet'
const PARTS_OF_SPEECH = ['noun', 'verb', 'adj', 'adv']

const glosses = []
for (const pos of PARTS_OF_SPEECH) {
  for (const line of readFileSync(`${WORDNET_DIR}/data.${pos}`, 'utf8').split('\n')) {
    const bar = line.indexOf(' | ')
    if (!line.startsWith(' ') && bar >= 0) glosses.push(line.slice(bar + 3).trim())
  }
}
writeFileSync(process.argv[2], glosses.join('\n') + '\n')
