// Reads the WordNet database files (as texts) into the three things the word list needs from them:
// each lemma's readings with their category and usage, the irregular forms, and word counts of the
// glosses' quoted example sentences: natural text, unlike the definitions, and a usage figure for the
// function words that WordNet itself does not list.

/** WordNet's parts of speech, in the order readings are listed and ties are broken. */
export const PARTS_OF_SPEECH = ['noun', 'verb', 'adj', 'adv']

// The synset-type digit of a sense key; 5 (adjective satellite) is an adjective too.
const SENSE_KEY_POS = { 1: 'noun', 2: 'verb', 3: 'adj', 4: 'adv', 5: 'adj' }

const EXAMPLE = /"([^"]*)"/g
const GLOSS_WORD = /[a-z0-9ñ]+(?:['-][a-z0-9ñ]+)*/g

/**
 * @typedef {{ pos: string, category: number, tagCount: number }} Reading
 * @typedef {{ lemma: string, pos: string }} BaseForm
 * @typedef {{
 *   readings: Map<string, Reading[]>,
 *   exceptions: Map<string, BaseForm[]>,
 *   glossCounts: Map<string, number>,
 * }} WordNet
 */

/** The data lines of a database file; its licence text is indented and skipped. */
function dataLines(text) {
  return text.split('\n').filter((line) => line !== '' && !line.startsWith(' '))
}

/**
 * Synset offset -> lexicographer file number, and the words of the gloss examples counted into
 * `glossCounts`. A data line is "offset lex_filenum ss_type ... | definition; "example"; "example"".
 */
export function readDataFile(text, glossCounts) {
  const lexFiles = new Map()
  for (const line of dataLines(text)) {
    const [offset, lexFile] = line.split(' ', 2)
    lexFiles.set(offset, Number(lexFile))
    const bar = line.indexOf(' | ')
    if (bar < 0) continue
    for (const example of line.slice(bar + 3).matchAll(EXAMPLE)) {
      for (const word of example[1].toLowerCase().matchAll(GLOSS_WORD)) {
        glossCounts.set(word[0], (glossCounts.get(word[0]) ?? 0) + 1)
      }
    }
  }
  return lexFiles
}

/**
 * Lemma -> offset of its first synset, which WordNet lists first because it is the most used sense.
 * An index line is "lemma pos synset_cnt p_cnt [ptr_symbol...] sense_cnt tagsense_cnt offset...".
 */
export function readIndexFile(text) {
  const firstSynsets = new Map()
  for (const line of dataLines(text)) {
    const fields = line.trim().split(' ')
    const pointerCount = Number(fields[3])
    firstSynsets.set(fields[0], fields[4 + pointerCount + 2])
  }
  return firstSynsets
}

/** "lemma<TAB>pos" -> how often the lemma was tagged in that part of speech (all senses together). */
export function readSenseCounts(text) {
  const counts = new Map()
  for (const line of dataLines(text)) {
    const [senseKey, , count] = line.split(' ')
    const percent = senseKey.indexOf('%')
    const pos = SENSE_KEY_POS[senseKey[percent + 1]]
    if (percent < 0 || !pos) continue
    const key = `${senseKey.slice(0, percent)}\t${pos}`
    counts.set(key, (counts.get(key) ?? 0) + Number(count))
  }
  return counts
}

/** Irregular form -> its base forms, from one "form lemma [lemma...]" exception file. */
export function readExceptionFile(text, pos, exceptions) {
  for (const line of dataLines(text)) {
    const [form, ...lemmas] = line.trim().split(' ')
    const bases = exceptions.get(form) ?? []
    for (const lemma of lemmas) bases.push({ lemma, pos })
    exceptions.set(form, bases)
  }
}

/**
 * Builds the WordNet view from the database texts.
 * @param {{ index: Record<string, string>, data: Record<string, string>,
 *           exceptions: Record<string, string>, senseCounts: string }} files keyed by part of speech
 * @returns {WordNet}
 */
export function buildWordNet(files) {
  const glossCounts = new Map()
  const senseCounts = readSenseCounts(files.senseCounts)
  const readings = new Map()
  const exceptions = new Map()
  for (const pos of PARTS_OF_SPEECH) {
    const lexFiles = readDataFile(files.data[pos] ?? '', glossCounts)
    for (const [lemma, offset] of readIndexFile(files.index[pos] ?? '')) {
      const lexFile = lexFiles.get(offset)
      if (lexFile === undefined) throw new Error(`WordNet index.${pos}: ${lemma} points to missing synset ${offset}`)
      const list = readings.get(lemma) ?? []
      list.push({ pos, category: lexFile + 1, tagCount: senseCounts.get(`${lemma}\t${pos}`) ?? 0 })
      readings.set(lemma, list)
    }
    readExceptionFile(files.exceptions[pos] ?? '', pos, exceptions)
  }
  return { readings, exceptions, glossCounts }
}
