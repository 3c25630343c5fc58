import { describe, expect, it } from 'vitest'
import { splitAtCursor } from './splitAtCursor'
import { doc, p, quote, testEditor } from './testing'
import type { NodeJSON } from '@library/model/schema'

// Positions: p("a", "One") spans 0..5, p("b", "Two") 5..10, blockquote("q") 10..19 with "Three" at 12..17.
const chapter = () => doc(p('a', 'One'), p('b', 'Two'), quote('q', p('qp', 'Three')))

const texts = (blocks: NodeJSON[]) => blocks.map(function text(node): string {
  return node.text ?? (node.content ?? []).map(text).join('|')
})
const ids = (blocks: NodeJSON[]) => blocks.map((node) => node.attrs?.block_id)

describe('splitAtCursor', () => {
  it.each([
    ['start of the first block', 1, [''], ['One', 'Two', 'Three']],
    ['start of a block', 6, ['One'], ['Two', 'Three']],
    ['middle of a block', 7, ['One', 'T'], ['wo', 'Three']],
    ['end of a block', 9, ['One', 'Two'], ['Three']],
    ['end of the last block, inside a blockquote', 17, ['One', 'Two', 'Three'], ['']],
    ['middle of a paragraph in a blockquote: the whole quote goes after', 14, ['One', 'Two'], ['Th|ree']],
    ['start of a paragraph in a blockquote', 12, ['One', 'Two'], ['Three']],
  ])('caret at the %s', (_name, caret, before, after) => {
    const split = splitAtCursor(testEditor(chapter(), caret).state)
    expect(texts(split.before.content)).toEqual(before)
    expect(texts(split.after.content)).toEqual(after)
  })

  it('keeps the ids above the split and gives every block below a new one', () => {
    const split = splitAtCursor(testEditor(chapter(), 7).state)
    expect(ids(split.before.content)).toEqual(['a', 'b'])
    const tail = ids(split.after.content)
    expect(tail).toHaveLength(2)
    for (const id of tail) expect(id).toMatch(/^[0-9a-f-]{36}$/)
    expect(new Set([...tail, 'a', 'b', 'q']).size).toBe(5)
  })

  it('gives an empty side one empty paragraph with its own id', () => {
    const split = splitAtCursor(testEditor(chapter(), 1).state)
    expect(split.before.content).toHaveLength(1)
    expect(split.before.content[0]!.type).toBe('paragraph')
    expect(split.before.content[0]!.attrs?.block_id).toMatch(/^[0-9a-f-]{36}$/)
    expect(ids(split.after.content)).not.toContain('a')
  })

  it('splits at the start of a selection and keeps the selected text', () => {
    const editor = testEditor(chapter(), [2, 8])
    const split = splitAtCursor(editor.state)
    expect(texts(split.before.content)).toEqual(['O'])
    expect(texts(split.after.content)).toEqual(['ne', 'Two', 'Three'])
    expect(editor.state.doc.toJSON()).toEqual(chapter())
  })
})
