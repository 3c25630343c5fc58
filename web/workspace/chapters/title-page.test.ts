import { describe, expect, it } from 'vitest'
import { countWords, restampBlockIds } from '@library/model'
import { FRONT_MATTER_TEMPLATES, frontMatterTemplate } from './front-matter-templates'
import { chapterWordTotal, titlePageResolver } from './title-page'

const segments = [
  { kind: 'front-matter', word_count: 900 },
  { kind: 'chapter', word_count: 61_400 },
  { kind: 'scene', word_count: 350 },
]

describe('title-page fields', () => {
  it('count the words of the chapters, not of the front matter', () => {
    expect(chapterWordTotal(segments)).toBe(61_750)
  })

  it('resolve from the story, the book metadata and the author’s contact', () => {
    const resolve = titlePageResolver({
      title: () => 'Salt',
      segments: () => segments,
      bookMeta: () => ({ author: 'A. Pen Name' }),
      contact: () => ({ author: 'Ann Real', email: 'ann@example.org' }),
    })
    expect(resolve('word_count', '1000')).toBe('62,000')
    expect(resolve('word_count', 'exact')).toBe('61,750')
    expect(resolve('title', null)).toBe('Salt')
    expect(resolve('author', null)).toBe('A. Pen Name')
    expect(resolve('email', null)).toBe('ann@example.org')
    expect(resolve('isbn', null)).toBe('')
  })
})

describe('front-matter templates', () => {
  it('are offered in order', () => {
    expect(FRONT_MATTER_TEMPLATES.map((template) => [template.id, template.label, template.title])).toEqual([
      ['title-submission', 'Title Page (submission)', 'Title Page'],
      ['title-book', 'Title Page (book)', 'Title Page'],
      ['copyright', 'Copyright', 'Copyright'],
      ['dedication', 'Dedication', 'Dedication'],
      ['epigraph', 'Epigraph', 'Epigraph'],
      ['blank', 'Blank page', 'Untitled page'],
    ])
    expect(frontMatterTemplate('nope')).toBeNull()
  })

  it('build a fresh document each time, with live fields', () => {
    const template = frontMatterTemplate('title-submission')!
    const first = template.build()
    first.content[6]!.content!.push({ type: 'text', text: ' and friends' })
    const second = template.build()
    expect(second.content).toHaveLength(8)
    expect(second.content[5]).toEqual({ type: 'heading', attrs: { level: 1 }, content: [{ type: 'metaField', attrs: { field: 'title', round: null } }] })
    expect(second.content[6]!.content).toHaveLength(2)
    expect(second.content[7]!.content![1]).toEqual({ type: 'metaField', attrs: { field: 'word_count', round: '1000' } })
    const stamped = restampBlockIds(second, { fresh: true })
    expect(new Set(stamped.content.map((node) => node.attrs?.block_id)).size).toBe(8)
    expect(countWords(frontMatterTemplate('copyright')!.build())).toBe(6)
  })
})
