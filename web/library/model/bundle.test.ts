import { describe, expect, it } from 'vitest'
import { buildBundle, parseBundle, type BundleChapter } from '@library/model/bundle'
import type { ChapterPack, StoryPack } from '@library/model/packs'
import type { StoryEncryption } from '@library/model/encryption'

const env = { format: 'inkwold-sealed', version: 1, compression: 'gzip', cipher: 'none', data: 'eA==' } as const
const pack: ChapterPack = {
  format: 'wold-chapter-pack',
  version: 1,
  manifests: [{ id: 'm', name: 'main', is_active: true, save_counter: 1, created_at: 1, entries: [{ block_id: 'b', rev_no: 1 }] }],
  revisions: [{ block_id: 'b', rev_no: 1, content: env, created_in_phase: 'drafting', created_at: 1, last_edited_at: 1, settled_at: null, word_count: 1 }],
  passes: [],
}
const storyPack: StoryPack = { format: 'wold-story-pack', version: 1, counter: 0, cuts: [], revisions: [] }
const encryption: StoryEncryption = {
  mode: 'password',
  kdf: { algo: 'PBKDF2-SHA256', iterations: 600_000, salt: 'c2FsdA==' },
  wrapped_pw: { iv: 'aXY=', data: 'ZA==' },
}
const chapter = (extra: Record<string, unknown> = {}) => ({ kind: 'chapter', title: 'One', pack, ...extra })
const bundle = (extra: Record<string, unknown> = {}) =>
  ({ format: 'inkwold-story', version: 3, exported_at: 5, story: { title: 'Tide', status: 'editing' }, chapters: [chapter()], ...extra })

describe('buildBundle', () => {
  it('writes optional story fields only when given, null included', () => {
    const chapters = [chapter() as BundleChapter]
    const built = buildBundle({ title: 'Tide', status: 'editing', page_size: 'a5', chapter_numbering: null, target_wordcount: undefined },
      chapters, 9)
    expect(built).toEqual({ format: 'inkwold-story', version: 3, exported_at: 9, story: { title: 'Tide', status: 'editing', page_size: 'a5', chapter_numbering: null }, chapters })
    expect(Object.keys(built.story)).toEqual(['title', 'status', 'page_size', 'chapter_numbering'])
    expect(Object.keys(buildBundle({ title: 'T', status: 'drafting' }, [], 1, storyPack, encryption)))
      .toEqual(['format', 'version', 'exported_at', 'story', 'chapters', 'story_pack', 'encryption'])
  })

  it('reads back what it writes', () => {
    const built = buildBundle({ title: 'Tide', status: 'finished', book_meta: { author: 'Ann' }, target_wordcount: 90000 },
      [chapter({ synopsis: env }) as BundleChapter], 9, storyPack, encryption)
    expect(parseBundle(JSON.parse(JSON.stringify(built)))).toEqual({ story: built.story, chapters: built.chapters, story_pack: storyPack })
  })
})

describe('parseBundle', () => {
  it.each([
    ['null', null, 'Invalid story bundle: not an object'],
    ['a text', 'bundle', 'Invalid story bundle: not an object'],
    ['another format', { ...bundle(), format: 'x', version: 9 }, 'Unsupported story bundle format: x'],
    ['no format', { ...bundle(), format: undefined }, 'Unsupported story bundle format: undefined'],
    ['version 2', bundle({ version: 2, chapters: null }), 'Story bundle version 2 is not supported — this app reads version 3 only'],
    ['version "3"', bundle({ version: '3' }), 'Story bundle version 3 is not supported — this app reads version 3 only'],
    ['chapters not a list', bundle({ chapters: {}, encryption: 'x' }), 'Invalid story bundle: chapters is not an array'],
    ['bad encryption', bundle({ encryption: { ...encryption, kdf: { ...encryption.kdf, iterations: 99_999 } }, story_pack: 1 }),
      'Invalid story bundle: malformed encryption metadata'],
    ['bad story pack', bundle({ story_pack: { ...storyPack, counter: -1 }, chapters: [chapter({ pack: {} })] }),
      'Invalid story bundle: malformed story_pack'],
    ['a bad chapter pack', bundle({ chapters: [chapter(), chapter({ pack: { ...pack, version: 2 } })], story: null }),
      'Invalid story bundle: a chapter has a malformed pack'],
    ['a chapter that is not an object', bundle({ chapters: [null] }), 'Invalid story bundle: a chapter has a malformed pack'],
    ['no story', bundle({ story: undefined }), 'Invalid story bundle: story is not an object'],
    ['a story that is a list', bundle({ story: ['Tide'] }), 'Invalid story bundle: story is not an object'],
    ['a story title that is not text', bundle({ story: { title: 7 } }), 'Invalid story bundle: the story title is not text'],
    ['a chapter title that is not text', bundle({ chapters: [chapter({ title: null })] }), 'Invalid story bundle: a chapter title is not text'],
  ])('refuses %s', (_name, value, message) => {
    expect(() => parseBundle(value)).toThrow(new Error(message))
  })

  it('treats a null encryption or story pack as absent', () => {
    const parsed = parseBundle(bundle({ encryption: null, story_pack: null }))
    expect('story_pack' in parsed).toBe(false)
  })

  it('keeps chapters whole and reads unknown kinds as chapters', () => {
    const parsed = parseBundle(bundle({ chapters: [chapter({ kind: 'interlude', color: 'moss' }), chapter({ kind: 'front-matter' })] }))
    expect(parsed.chapters).toEqual([chapter({ kind: 'chapter', color: 'moss' }), chapter({ kind: 'front-matter' })])
  })

  const storyOf = (story: Record<string, unknown>) => parseBundle(bundle({ story: { title: 'Tide', ...story } })).story
  it.each([
    ['a legacy status is normalised', { status: 'in-progress' }, { title: 'Tide', status: 'drafting' }],
    ['an unknown status passes through', { status: 'paused' }, { title: 'Tide', status: 'paused' }],
    ['a fractional target is rounded down', { status: 'editing', target_wordcount: 1234.9 }, { title: 'Tide', status: 'editing', target_wordcount: 1234 }],
    ['a negative or infinite target is dropped', { status: 'editing', target_wordcount: -1 }, { title: 'Tide', status: 'editing' }],
    ['an unknown page size is dropped', { status: 'editing', page_size: 'b5' }, { title: 'Tide', status: 'editing' }],
    ['a known page size stays', { status: 'editing', page_size: 'a4' }, { title: 'Tide', status: 'editing', page_size: 'a4' }],
    ['a blank-only book meta is dropped', { status: 'editing', book_meta: { author: '  ' } }, { title: 'Tide', status: 'editing' }],
    ['an invalid book meta is dropped', { status: 'editing', book_meta: { publisher: 'x' } }, { title: 'Tide', status: 'editing' }],
    ['book meta is trimmed', { status: 'editing', book_meta: { author: ' Ann ', genre: '' } }, { title: 'Tide', status: 'editing', book_meta: { author: 'Ann' } }],
    ['sealed book meta passes', { status: 'editing', book_meta: env }, { title: 'Tide', status: 'editing', book_meta: env }],
    ['a null numbering stays', { status: 'editing', chapter_numbering: null }, { title: 'Tide', status: 'editing', chapter_numbering: null }],
    ['a long numbering is dropped', { status: 'editing', chapter_numbering: 'x'.repeat(61) }, { title: 'Tide', status: 'editing' }],
    ['a partial paragraph style is completed', { status: 'editing', paragraph_style: { align: 'center' } },
      { title: 'Tide', status: 'editing', paragraph_style: { indent: 'normal', line_spacing: 'single', paragraph_spacing: 'half', align: 'center' } }],
    ['a bad paragraph style is dropped', { status: 'editing', paragraph_style: { align: 'middle' } }, { title: 'Tide', status: 'editing' }],
    ['unknown story members are dropped', { status: 'editing', owner_uid: 'u' }, { title: 'Tide', status: 'editing' }],
  ])('%s', (_name, story, expected) => {
    expect(storyOf(story)).toEqual(expected)
  })
})
