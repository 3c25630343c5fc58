// Front-matter pages the author can add from a template. Each document is built fresh on use, so no two pages
// ever share nodes; the page gives the blocks new ids before saving.

import type { ManuscriptDoc, NodeJSON } from '@library/model'

type Inline = string | { field: string, round?: string }

export interface FrontMatterTemplate {
  id: string
  label: string
  /** The title of the new page. */
  title: string
  build(): ManuscriptDoc
}

function inline(parts: Inline[]): NodeJSON[] {
  return parts.map((part) => typeof part === 'string'
    ? { type: 'text', text: part }
    : { type: 'metaField', attrs: { field: part.field, round: part.round ?? null } })
}

const paragraph = (...parts: Inline[]): NodeJSON =>
  parts.length === 0 ? { type: 'paragraph' } : { type: 'paragraph', content: inline(parts) }
const heading = (...parts: Inline[]): NodeJSON => ({ type: 'heading', attrs: { level: 1 }, content: inline(parts) })
const doc = (...blocks: NodeJSON[]): ManuscriptDoc => ({ type: 'doc', content: blocks })

export const FRONT_MATTER_TEMPLATES: readonly FrontMatterTemplate[] = [
  {
    id: 'title-submission',
    label: 'Title Page (submission)',
    title: 'Title Page',
    build: () => doc(
      paragraph({ field: 'author' }),
      paragraph({ field: 'address' }),
      paragraph({ field: 'phone' }),
      paragraph({ field: 'email' }),
      paragraph(),
      heading({ field: 'title' }),
      paragraph('by ', { field: 'author' }),
      paragraph('about ', { field: 'word_count', round: '1000' }, ' words'),
    ),
  },
  {
    id: 'title-book',
    label: 'Title Page (book)',
    title: 'Title Page',
    build: () => doc(heading({ field: 'title' }), paragraph('by ', { field: 'author' })),
  },
  {
    id: 'copyright',
    label: 'Copyright',
    title: 'Copyright',
    build: () => doc(
      paragraph('Copyright © ', { field: 'copyright_year' }, ' ', { field: 'author' }),
      paragraph('All rights reserved.'),
      paragraph('ISBN: ', { field: 'isbn' }),
    ),
  },
  { id: 'dedication', label: 'Dedication', title: 'Dedication', build: () => doc(paragraph()) },
  { id: 'epigraph', label: 'Epigraph', title: 'Epigraph', build: () => doc(paragraph()) },
  { id: 'blank', label: 'Blank page', title: 'Untitled page', build: () => doc(paragraph()) },
]

export function frontMatterTemplate(id: string): FrontMatterTemplate | null {
  return FRONT_MATTER_TEMPLATES.find((template) => template.id === id) ?? null
}
