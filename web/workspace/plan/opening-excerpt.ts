// The opening lines of a chapter for its plan card: the first sentences of its text, shortened with "…".
import type { NodeJSON } from '@library/model'

/** A sentence: text up to its end marks, any closing quotes or brackets after them, and the space that follows. */
const SENTENCE = /[^.!?]+[.!?]+["'”’)\]]*\s*/g
/** The last partial word of a cut text, with the space before it. */
const PARTIAL_WORD = /\s+\S*$/

/** All text of a node; inline atoms and hard breaks add nothing. */
function nodeText(node: NodeJSON): string {
  if (node.type === 'text') return node.text ?? ''
  return (node.content ?? []).map(nodeText).join('')
}

export function openingExcerpt(doc: NodeJSON, sentences = 2, maxLength = 220): string {
  const text = (doc.content ?? []).map((block) => nodeText(block).trim()).filter((block) => block !== '').join(' ')
  if (text === '') return ''
  const found = text.match(SENTENCE)
  let excerpt = found ? found.slice(0, sentences).join('').trim() : text
  let shortened = excerpt.length < text.length
  if (excerpt.length > maxLength) {
    excerpt = excerpt.slice(0, maxLength).replace(PARTIAL_WORD, '')
    shortened = true
  }
  return shortened ? `${excerpt}…` : excerpt
}
