// Tiny WordNet databases for the generator's tests, written in WordNet's own file formats.
import { buildWordNet } from './wordnet.mjs'

export type Pos = 'noun' | 'verb' | 'adj' | 'adv'

/** One lemma with one synset: its lexicographer file, how often it was tagged, and a gloss. */
export interface FixtureLemma {
  lemma: string
  pos: Pos
  lexFile: number
  tagCount?: number
  gloss?: string
}

const LICENCE_LINE = '  1 This software and database is being provided to you, the LICENSEE, by  \n'
const SENSE_TYPE: Record<Pos, number> = { noun: 1, verb: 2, adj: 3, adv: 4 }

export function fixtureWordNet(lemmas: FixtureLemma[], exceptions: Partial<Record<Pos, string[]>> = {}) {
  const index: Record<string, string> = {}
  const data: Record<string, string> = {}
  const exceptionTexts: Record<string, string> = {}
  let senseCounts = ''
  lemmas.forEach(({ lemma, pos, lexFile, tagCount = 0, gloss = 'a fixture' }, i) => {
    const offset = String(i + 1).padStart(8, '0')
    index[pos] = (index[pos] ?? LICENCE_LINE) + `${lemma} ${pos[0]} 1 1 @ 1 0 ${offset}  \n`
    const lexFileField = String(lexFile).padStart(2, '0')
    data[pos] = (data[pos] ?? LICENCE_LINE) + `${offset} ${lexFileField} ${pos[0]} 01 ${lemma} 0 000 | ${gloss}  \n`
    if (tagCount > 0) senseCounts += `${lemma}%${SENSE_TYPE[pos]}:${lexFile}:00:: 1 ${tagCount}\n`
  })
  for (const [pos, lines] of Object.entries(exceptions)) exceptionTexts[pos] = lines.join('\n') + '\n'
  return buildWordNet({ index, data, exceptions: exceptionTexts, senseCounts })
}
