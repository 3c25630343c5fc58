// The story bundle: a whole story as one portable JSON unit, for export and import.
import { parseBookMeta, type BookMeta } from './bookMeta'
import { isStoryEncryption, type StoryEncryption } from './encryption'
import { isSealed, type SealedEnvelope } from './envelope'
import { isNumberingPattern } from './headings'
import { isChapterPack, isStoryPack, type ChapterPack, type StoryPack } from './packs'
import { isPageSize } from './pageSizes'
import { validParagraphStyle, type ParagraphStyle } from './paragraphStyles'
import { SegmentKind, isSegmentKind, type SegmentMeta } from './segments'
import { isKnownStatus, normalizeStatus } from './statuses'

export const BUNDLE_FORMAT = 'inkwold-story'
export const BUNDLE_VERSION = 3

export interface BundleStory {
  title: string
  status: string
  book_meta?: BookMeta | SealedEnvelope | null
  page_size?: string | null
  chapter_numbering?: string | null
  paragraph_style?: ParagraphStyle | null
  target_wordcount?: number | null
}

export interface BundleChapter {
  kind: SegmentKind
  title: string
  pack: ChapterPack
  /** Sealed text in a protected story. */
  synopsis?: string | SealedEnvelope
  notes?: string | SealedEnvelope
  meta?: SegmentMeta
  color?: string
}

export interface StoryBundle {
  format: typeof BUNDLE_FORMAT
  version: typeof BUNDLE_VERSION
  exported_at: number
  story: BundleStory
  chapters: BundleChapter[]
  story_pack?: StoryPack
  encryption?: StoryEncryption
}

const OPTIONAL_STORY_FIELDS = ['book_meta', 'page_size', 'chapter_numbering', 'paragraph_style', 'target_wordcount'] as const

export function buildBundle(
  story: BundleStory,
  chapters: BundleChapter[],
  exportedAt: number,
  storyPack?: StoryPack,
  encryption?: StoryEncryption,
): StoryBundle {
  const bundleStory: Record<string, unknown> = { title: story.title, status: story.status }
  for (const field of OPTIONAL_STORY_FIELDS) {
    if (story[field] !== undefined) bundleStory[field] = story[field]
  }
  const bundle: StoryBundle = {
    format: BUNDLE_FORMAT,
    version: BUNDLE_VERSION,
    exported_at: exportedAt,
    story: bundleStory as unknown as BundleStory,
    chapters,
  }
  if (storyPack) bundle.story_pack = storyPack
  if (encryption) bundle.encryption = encryption
  return bundle
}

export interface ParsedBundle {
  story: BundleStory
  chapters: BundleChapter[]
  story_pack?: StoryPack
}

type Loose = Record<string, unknown>

function isObject(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null
}

// A null optional unit means the same as a missing one (an unprotected story's `encryption` is null in its record).
function isPresent(value: unknown): boolean {
  return value !== undefined && value !== null
}

function sanitizeStory(story: Loose): BundleStory {
  const out: Loose = {
    title: story.title,
    status: isKnownStatus(story.status) ? normalizeStatus(story.status) : story.status,
  }
  if (isSealed(story.book_meta)) {
    out.book_meta = story.book_meta
  } else if (story.book_meta !== undefined) {
    const meta = parseBookMeta(story.book_meta)
    if (meta && Object.keys(meta).length > 0) out.book_meta = meta
  }
  if (isPageSize(story.page_size)) out.page_size = story.page_size
  if (story.chapter_numbering === null || isNumberingPattern(story.chapter_numbering)) {
    out.chapter_numbering = story.chapter_numbering
  }
  const style = validParagraphStyle(story.paragraph_style)
  if (style) out.paragraph_style = style
  const target = story.target_wordcount
  if (typeof target === 'number' && Number.isFinite(target) && target >= 0) out.target_wordcount = Math.floor(target)
  return out as unknown as BundleStory
}

/** Reads an imported bundle, throwing one fixed sentence for the first rule it breaks; story fields are sanitised. */
export function parseBundle(value: unknown): ParsedBundle {
  if (!isObject(value)) throw new Error('Invalid story bundle: not an object')
  if (value.format !== BUNDLE_FORMAT) throw new Error(`Unsupported story bundle format: ${String(value.format)}`)
  if (value.version !== BUNDLE_VERSION) {
    throw new Error(`Story bundle version ${String(value.version)} is not supported — this app reads version 3 only`)
  }
  const { chapters, story } = value
  if (!Array.isArray(chapters)) throw new Error('Invalid story bundle: chapters is not an array')
  if (isPresent(value.encryption) && !isStoryEncryption(value.encryption)) {
    throw new Error('Invalid story bundle: malformed encryption metadata')
  }
  if (isPresent(value.story_pack) && !isStoryPack(value.story_pack)) throw new Error('Invalid story bundle: malformed story_pack')
  if (!chapters.every((chapter) => isObject(chapter) && isChapterPack(chapter.pack))) {
    throw new Error('Invalid story bundle: a chapter has a malformed pack')
  }
  if (!isObject(story) || Array.isArray(story)) throw new Error('Invalid story bundle: story is not an object')
  if (typeof story.title !== 'string') throw new Error('Invalid story bundle: the story title is not text')
  if (!chapters.every((chapter) => typeof chapter.title === 'string')) {
    throw new Error('Invalid story bundle: a chapter title is not text')
  }

  const parsed: ParsedBundle = {
    story: sanitizeStory(story),
    chapters: chapters.map((chapter) => ({ ...chapter, kind: isSegmentKind(chapter.kind) ? chapter.kind : SegmentKind.CHAPTER })),
  }
  if (isPresent(value.story_pack)) parsed.story_pack = value.story_pack as StoryPack
  return parsed
}
