// The editor's document as JSON for the change report. Unchanged blocks are the same nodes from one state to the
// next, so each block is converted once and handed on as the same object: a save of a long chapter converts, and its
// diff compares, only what was edited.
import { Fragment, type Node } from 'prosemirror-model'
import type { ManuscriptDoc, NodeJSON } from '@library/model/schema'

export interface DocJsonConverter {
  /** The document as JSON, each block converted once. */
  of(doc: Node): ManuscriptDoc
  /**
   * The blocks of `doc`, made from `json`, are handed on as the very objects they were made from: the first report
   * after a chapter opens shares every untouched block with what was loaded, so its save compares nothing else.
   */
  adopt(doc: Node, json: NodeJSON): void
}

export function docJsonConverter(): DocJsonConverter {
  const converted = new WeakMap<Node, NodeJSON>()
  return {
    of(doc) {
      const content: NodeJSON[] = []
      doc.forEach((block) => {
        let json = converted.get(block)
        if (!json) {
          json = block.toJSON() as NodeJSON
          converted.set(block, json)
        }
        content.push(json)
      })
      return { ...doc.copy(Fragment.empty).toJSON(), content } as ManuscriptDoc
    },
    adopt(doc, json) {
      const blocks = json.content ?? []
      if (blocks.length !== doc.childCount) return
      doc.forEach((block, _offset, index) => converted.set(block, blocks[index]!))
    },
  }
}
