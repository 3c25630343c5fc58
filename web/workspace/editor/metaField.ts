// Live title-page fields: an atom in the text showing a value of the story, kept current without touching the document.
import type { Node } from 'prosemirror-model'
import type { NodeView } from 'prosemirror-view'

export type MetaResolver = (field: string, round: string | null) => string | null | undefined

/** The resolver's value, or the field's name between angle brackets when there is none. */
export function metaFieldText(resolver: MetaResolver | undefined, field: string, round: string | null): string {
  const value = resolver?.(field, round)
  return value === null || value === undefined || value === '' ? `\u27e8${field}\u27e9` : value
}

/**
 * Node views for `metaField` atoms, each registered while it exists so `refresh` can re-render them all in place:
 * refreshing changes neither the document nor the undo history.
 */
export function metaFieldViews(resolver: () => MetaResolver | undefined) {
  const live = new Set<() => void>()
  const create = (node: Node): NodeView => {
    const { field, round } = node.attrs as { field: string, round: string | null }
    const dom = document.createElement('span')
    dom.className = 'meta-field'
    dom.setAttribute('data-meta-field', field)
    if (round) dom.setAttribute('data-meta-round', round)
    const render = () => { dom.textContent = metaFieldText(resolver(), field, round) }
    render()
    live.add(render)
    return { dom, destroy: () => { live.delete(render) } }
  }
  return { create, refresh: () => live.forEach((render) => render()) }
}
