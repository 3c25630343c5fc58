// Capital letters where English always wants them: the lone "i", the first letter of a sentence and of a block.
// The rules run only on typed text (never on pastes or in code) and undo like any typing.
import { InputRule, inputRules } from 'prosemirror-inputrules'
import type { EditorState, Plugin, Transaction } from 'prosemirror-state'

// Each pattern captures the one letter to upper-case; the `d` flag gives its offset within the match.
/** A lone i, first in the text or after white space or an opening quote or bracket, before white space or closing
 * punctuation. */
const STANDALONE_I = /(?:^|[\s("'\u201C\u2018])(i)[\s.,;:!?)"'\u201D\u2019]$/du
/** A lower-case letter after a sentence end, an optional closing quote or bracket, and white space. */
const SENTENCE_START = /[.!?\u2026]["'\u201D\u2019)]?\s+(\p{Ll})$/du
/** A lower-case letter at the start of the textblock, or after one opening quote or bracket there. */
const BLOCK_START = /^["'\u201C\u2018(]?(\p{Ll})$/du

/**
 * Upper-cases the captured letter. The match covers the document from `start` to the caret followed by the typed text
 * (which replaces start + its offset .. `end`); the letter may lie on either side. Returns null when upper-casing
 * changes nothing, so the next rule gets its turn.
 */
function capitalizeCapture(state: EditorState, match: RegExpMatchArray, start: number, end: number, typed: string):
  Transaction | null {
  const letter = match[1]
  if (letter === undefined) return null
  const upper = letter.toUpperCase()
  if (upper === letter) return null
  const offset = match.indices![1]![0] - match.index!
  const typedStart = match[0].length - typed.length
  const tr = state.tr
  if (offset >= typedStart) {
    const i = offset - typedStart
    return tr.insertText(typed.slice(0, i) + upper + typed.slice(i + letter.length), start + typedStart, end)
  }
  // The letter is already in the document: replace it alone so its marks stay, then insert what was typed.
  tr.insertText(upper, start + offset, start + offset + letter.length)
  return tr.insertText(typed, tr.mapping.map(start + typedStart), tr.mapping.map(end))
}

/** The capitalisation rules, tried in this order; the first that changes something wins. */
export const AUTO_CAPITALIZE_RULES: readonly InputRule[] = [STANDALONE_I, SENTENCE_START, BLOCK_START]
  .map((pattern) => new InputRule(pattern, capitalizeCapture))

export function autoCapitalizeRules(): Plugin {
  return inputRules({ rules: AUTO_CAPITALIZE_RULES })
}
