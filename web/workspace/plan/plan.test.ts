import { describe, expect, it, vi } from 'vitest'
import { sealString, type ChapterPack, type NodeJSON } from '@library/model'
import { readBookMeta, sealBookMeta } from './book-meta'
import { openingExcerpt } from './opening-excerpt'
import { planChapterRows } from './plan-rows'
import { packFirstBlock } from './use-story-plan'
import { usePlanTexts } from './use-plan-texts'

const paragraph = (...texts: string[]): NodeJSON => ({ type: 'paragraph', content: texts.map((text) => ({ type: 'text', text })) })
const doc = (...blocks: NodeJSON[]): NodeJSON => ({ type: 'doc', content: blocks })

describe('openingExcerpt', () => {
  it.each([
    { name: 'three short sentences: the first two and "…"', text: 'It rained. She ran! Why?', opening: 'It rained. She ran!…' },
    { name: 'exactly two sentences: both, whole', text: 'It rained. She ran!', opening: 'It rained. She ran!' },
    { name: 'closing double quote stays', text: '“Go home.” He went. Then more.', opening: '“Go home.” He went.…' },
    { name: 'closing single quote stays', text: '‘Stop!’ said she. And he did. Later.', opening: '‘Stop!’ said she.…' },
    { name: 'trailing text without end marks counts as more', text: 'One. Two. and three', opening: 'One. Two.…' },
    { name: 'no end marks at all: the whole text', text: 'just words here', opening: 'just words here' },
    { name: 'ellipsis of dots ends one sentence', text: 'Wait... What? No.', opening: 'Wait... What?…' },
  ])('$name', ({ text, opening }) => {
    expect(openingExcerpt(doc(paragraph(text)))).toBe(opening)
  })

  it('cuts an endless sentence at a word boundary within 220 characters', () => {
    const sentence = Array.from({ length: 50 }, (_, index) => `word${index}`).join(' ')
    expect(sentence.length).toBeGreaterThan(300)
    const opening = openingExcerpt(doc(paragraph(sentence)))
    expect(opening.endsWith('…')).toBe(true)
    const body = opening.slice(0, -1)
    expect(body.length).toBeLessThanOrEqual(220)
    expect(sentence.startsWith(`${body} `)).toBe(true)
  })

  it('joins blocks with one blank, skipping empty ones and everything but text', () => {
    const withAtoms = doc(
      { type: 'paragraph', content: [{ type: 'text', text: '  The ' }, { type: 'hard_break' }, { type: 'metaField', attrs: { field: 'title' } }, { type: 'text', text: 'tide. ' }] },
      { type: 'paragraph' },
      { type: 'blockquote', content: [paragraph('It turned.')] },
    )
    expect(openingExcerpt(withAtoms)).toBe('The tide. It turned.')
    expect(openingExcerpt(doc(paragraph('   '), { type: 'paragraph' }))).toBe('')
  })

  it('honours the number of sentences and the length given', () => {
    expect(openingExcerpt(doc(paragraph('A b. C d. E f.')), 1)).toBe('A b.…')
    expect(openingExcerpt(doc(paragraph('Alpha beta gamma.')), 2, 12)).toBe('Alpha beta…')
  })
})

describe('book metadata', () => {
  const openText = async (value: unknown) => {
    if (typeof value === 'string') return value
    throw new Error('app/story-locked')
  }

  it.each([
    { name: 'nothing stored', stored: null, meta: {} },
    { name: 'a plain object', stored: { author: 'Ann', genre: 'Sea' }, meta: { author: 'Ann', genre: 'Sea' } },
    { name: 'unknown keys and non-text values', stored: { author: 'Ann', publisher: 'X', isbn: 7 }, meta: { author: 'Ann' } },
    { name: 'an array', stored: ['Ann'], meta: {} },
  ])('reads $name', async ({ stored, meta }) => {
    expect(await readBookMeta(stored, openText)).toEqual(meta)
  })

  it('opens a sealed form, and falls back to none when it cannot be opened or parsed', async () => {
    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt'])
    const { openString } = await import('@library/model')
    const opener = (value: unknown) => openString(value as never, key)
    const sealed = await sealString(JSON.stringify({ genre: 'Sea' }), key)
    expect(await readBookMeta(sealed, opener)).toEqual({ genre: 'Sea' })
    expect(await readBookMeta(sealed, openText)).toEqual({})
    expect(await readBookMeta(await sealString('not json', key), opener)).toEqual({})
  })

  it('stores null for an empty unprotected book and a sealed empty object for a protected one', async () => {
    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt'])
    expect(await sealBookMeta({}, false, async (text) => text)).toBeNull()
    expect(await sealBookMeta({ genre: 'Sea' }, false, async (text) => text)).toEqual({ genre: 'Sea' })
    const sealed = await sealBookMeta({}, true, (text) => sealString(text, key))
    const { openString } = await import('@library/model')
    expect(JSON.parse(await openString(sealed as never, key))).toEqual({})
  })

  it('never stores a protected book in the clear when its key is not unlocked', async () => {
    await expect(sealBookMeta({ genre: 'Sea' }, true, async (text) => text)).rejects.toThrow(/app\/story-locked/)
  })
})

describe('plan rows', () => {
  it('plans chapters only, numbered among themselves, with their plan texts and openings', () => {
    const rows = planChapterRows(
      [
        { id: 'f', kind: 'front-matter', title: 'Title page', word_count: 9 },
        { id: 'a', kind: 'chapter', title: 'The Storm', word_count: 1200, color: 'sky', meta: { POV: 'Ann' } },
        { id: 'b', kind: 'chapter', title: '', word_count: 0 },
      ],
      'Chapter ##: {title}',
      (id) => (id === 'a' ? { synopsis: 'Rain.', notes: 'Tides' } : { synopsis: '', notes: '' }),
      (id) => (id === 'a' ? 'It rained.' : null),
    )
    expect(rows).toEqual([
      { id: 'a', displayTitle: 'Chapter 1: The Storm', color: 'sky', meta: { POV: 'Ann' }, wordCount: 1200, synopsis: 'Rain.', notes: 'Tides', opening: 'It rained.' },
      { id: 'b', displayTitle: 'Chapter 2', color: null, meta: {}, wordCount: 0, synopsis: '', notes: '', opening: null },
    ])
    expect(planChapterRows([{ id: 'c', kind: 'chapter', title: '' }], null, () => ({ synopsis: '', notes: '' }), () => null).at(0)?.displayTitle)
      .toBe('Untitled chapter')
  })

  it('takes the first block of the active text of a chapter pack', () => {
    const content = { format: 'inkwold-sealed' }
    const pack = {
      manifests: [
        { id: 'm0', is_active: false, entries: [{ block_id: 'x', rev_no: 1 }] },
        { id: 'm1', is_active: true, entries: [{ block_id: 'b1', rev_no: 2 }, { block_id: 'b2', rev_no: 1 }] },
      ],
      revisions: [{ block_id: 'b1', rev_no: 1, content: 'old' }, { block_id: 'b1', rev_no: 2, content }],
    } as unknown as ChapterPack
    expect(packFirstBlock(pack)).toBe(content)
    expect(packFirstBlock({ ...pack, manifests: [{ ...pack.manifests[1]!, entries: [] }] })).toBeNull()
  })
})

describe('usePlanTexts', () => {
  function setUp(chapters: { id: string, synopsis?: unknown, notes?: unknown }[], blocks: Record<string, unknown>) {
    const firstBlock = vi.fn(async (id: string) => {
      if (blocks[id] instanceof Error) throw blocks[id]
      return blocks[id] ?? null
    })
    const openText = vi.fn(async (value: unknown) => {
      if (typeof value === 'string') return value
      throw new Error('app/story-locked')
    })
    const texts = usePlanTexts({ chapters: () => chapters, openText, openBlock: async (content) => content as NodeJSON, firstBlock })
    return { texts, firstBlock, openText }
  }

  it('reads every chapter once: texts, openings, nothing written, unreadable blocks', async () => {
    const { texts, firstBlock } = setUp(
      [{ id: 'a', synopsis: 'Rain.' }, { id: 'b' }, { id: 'c', notes: 'Tides' }, { id: 'd' }],
      { a: paragraph('It rained. It poured. It stopped.'), c: doc(paragraph('A whole document.')), d: new Error('gone') },
    )
    expect(texts.openingFor('a')).toBeNull()
    await texts.load()
    expect(texts.textFor('a')).toEqual({ synopsis: 'Rain.', notes: '' })
    expect(texts.textFor('c')).toEqual({ synopsis: '', notes: 'Tides' })
    expect(['a', 'b', 'c', 'd'].map(texts.openingFor)).toEqual(['It rained. It poured.…', '', 'A whole document.', ''])
    await texts.load()
    expect(firstBlock).toHaveBeenCalledTimes(4)

    texts.invalidateOpening('a')
    expect(texts.openingFor('a')).toBeNull()
    await texts.load()
    expect(firstBlock).toHaveBeenCalledTimes(5)
  })

  it('a chapter whose texts cannot be opened stays empty, unread, and gets no opening', async () => {
    const { texts, firstBlock } = setUp([{ id: 'a', synopsis: { sealed: true } }], { a: paragraph('Secret.') })
    await texts.load()
    expect(texts.textFor('a')).toEqual({ synopsis: '', notes: '' })
    expect(texts.openingFor('a')).toBeNull()
    expect(firstBlock).not.toHaveBeenCalled()
  })

  it('merges a saved text into the chapter\'s plan texts', async () => {
    const { texts } = setUp([{ id: 'a', synopsis: 'Rain.', notes: 'Tides' }], {})
    await texts.load()
    texts.applyText('a', { notes: 'Moon' })
    expect(texts.textFor('a')).toEqual({ synopsis: 'Rain.', notes: 'Moon' })
  })
})
