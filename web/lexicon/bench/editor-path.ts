// The editor's own spelling path, timed: every paragraph's text to its marks through the spelling plugin, with
// an empty cache as when a chapter opens, over the benchmark's text in chapters of 5,000 paragraphs of five lines
// each (about 60 words, a novel's paragraph; a line alone is a dictionary gloss of a dozen words). Blocks the
// plugin leaves for idle time are checked by the transactions it would send itself, so the figure covers them.
// bench_wasm.mjs loads this through Vite, which resolves the front end's aliases.
import { EditorState } from 'prosemirror-state'
import { manuscriptSchema } from '@library/model/schema'
import { spellcheckKey, spellcheckPlugin, type SpellEngine } from '@workspace/editor/spellcheck'

const CHAPTER_PARAGRAPHS = 5_000
const LINES_PER_PARAGRAPH = 5

/** Whether the plugin still has blocks to check in idle time. */
const waiting = (state: EditorState) =>
  (spellcheckKey.getState(state) as { sweepFrom?: number | null } | undefined)?.sweepFrom != null

export function measureEditorPath(engine: SpellEngine, lines: string[], rounds: number) {
  const paragraphs = []
  for (let start = 0; start < lines.length; start += LINES_PER_PARAGRAPH) {
    paragraphs.push(lines.slice(start, start + LINES_PER_PARAGRAPH).join(' '))
  }
  const chapters = []
  for (let start = 0; start < paragraphs.length; start += CHAPTER_PARAGRAPHS) {
    const content = paragraphs.slice(start, start + CHAPTER_PARAGRAPHS).map((text, i) => ({
      type: 'paragraph',
      attrs: { block_id: `block-${start + i}` },
      content: [{ type: 'text', text }],
    }))
    chapters.push(manuscriptSchema.nodeFromJSON({ type: 'doc', content }))
  }
  let best = Infinity
  let marks = 0
  for (let round = 0; round < rounds; round++) {
    const start = performance.now()
    // A plugin of its own per chapter: its cache starts empty.
    const states = chapters.map((doc) => {
      let state = EditorState.create({ doc, plugins: [spellcheckPlugin(() => engine)] })
      while (waiting(state)) state = state.apply(state.tr.setMeta(spellcheckKey, 'sweep'))
      return state
    })
    best = Math.min(best, performance.now() - start)
    marks = states.reduce((sum, state) => sum + spellcheckKey.getState(state)!.set.find().length, 0)
  }
  return { seconds: best / 1000, marks }
}
