// The editor's document as JSON for the change report. Unchanged blocks are the same nodes from one state to the
// next, so each block is converted once and handed on as the same object: a save of a long chapter converts, and its
// diff compares, only what was edited.
import { Fragment, type Node } from 'prosemirror-model'
import type { ManuscriptDoc, NodeJSON } from '@library/model/schema'

export function docJsonConverter(): (doc: Node) => ManuscriptDoc {
  const converted = new WeakMap<Node, NodeJSON>()
  return (doc) => {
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
  }
}
