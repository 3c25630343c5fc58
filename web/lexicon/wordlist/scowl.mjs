// Reads SCOWL's word lists. Each file is named "<spelling>-<kind>.<level>" and holds one word a line;
// the level (10 to 95) says how common its words are, lower being more common.

/** Spellings whose words every English reader expects; "american" holds the US-only spellings. */
export const CORE_SPELLINGS = new Set(['english', 'american'])

/** Other accepted spellings: British, Canadian and Australian forms and common variants. */
export const VARIANT_SPELLINGS = new Set(['british', 'british_z', 'canadian', 'australian', 'variant_1'])

/** Lists of words used as words: common and capitalised words, names, abbreviations ("Mr", "tech"). */
export const WORD_KINDS = new Set(['words', 'upper', 'proper-names', 'abbreviations'])

/** The list of contractions: "don't", "I'm". */
export const CONTRACTIONS = 'contractions'

/** The list of Roman numerals ("ii", "xiv"), as in "World War II" or "Chapter XIV". */
export const ROMAN_NUMERALS = 'roman-numerals'

const FILE_NAME = /^([a-z_0-9]+)-([a-z-]+)\.(\d+)$/

/**
 * @typedef {{ word: string, spelling: string, kind: string, level: number }} ScowlEntry
 */

/** The spelling, kind and level of a list file, or null for the files that are not word lists. */
export function parseScowlFileName(name) {
  const match = FILE_NAME.exec(name)
  if (!match) return null
  const [, spelling, kind, level] = match
  if (!WORD_KINDS.has(kind) && kind !== CONTRACTIONS && kind !== ROMAN_NUMERALS) return null
  return { spelling, kind, level: Number(level) }
}

/**
 * Every word of the given list files that the word list may use.
 * Possessives ("ability's") are left out: the spelling engine accepts "'s" after any known word.
 * @param {{ name: string, text: string }[]} files
 * @returns {ScowlEntry[]}
 */
export function readScowlLists(files) {
  const entries = []
  for (const { name, text } of files) {
    const list = parseScowlFileName(name)
    if (!list) continue
    const keepsApostropheS = list.kind === CONTRACTIONS
    for (const line of text.split('\n')) {
      const word = line.trim()
      if (word === '' || (!keepsApostropheS && word.endsWith("'s"))) continue
      entries.push({ word, ...list })
    }
  }
  return entries
}
