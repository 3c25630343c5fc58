// Chapter packs and story packs: the portable units of a chapter's history and of the story's cut bin.
import { isSealed, type SealedEnvelope } from './envelope'

export const CHAPTER_PACK_FORMAT = 'wold-chapter-pack'
export const STORY_PACK_FORMAT = 'wold-story-pack'
export const PACK_VERSION = 1

const NO_ACTIVE_MANIFEST = 'ChapterPack has no active manifest'

export interface BlockRef { block_id: string, rev_no: number }

export interface PackManifest {
  id: string
  name: string
  is_active: boolean
  save_counter: number
  created_at: number
  entries: BlockRef[]
}

export interface PackRevision {
  block_id: string
  rev_no: number
  /** Sealed `StoredContent` of one block (or, from the Word importer, of a whole document). */
  content: SealedEnvelope
  created_in_phase: string
  created_at: number
  last_edited_at: number
  /** Null while the revision may still be edited in place. */
  settled_at: number | null
  word_count: number
}

export interface PackPass {
  id: string
  block_id: string
  rev_no: number
  pass_type: string
  agent: string
  notes: string | null
  created_at: number
}

export interface ChapterPack {
  format: typeof CHAPTER_PACK_FORMAT
  version: typeof PACK_VERSION
  manifests: PackManifest[]
  revisions: PackRevision[]
  passes: PackPass[]
  /** The chapter's plan as JSON text. */
  plan?: string | null
}

export interface PackCut {
  id: string
  source_chapter_id: string | null
  source_title: string
  source_manifest_name: string
  position: number
  prev_block_id: string | null
  next_block_id: string | null
  note: SealedEnvelope | null
  cut_at: number
  blocks: BlockRef[]
}

export interface StoryPack {
  format: typeof STORY_PACK_FORMAT
  version: typeof PACK_VERSION
  counter: number
  cuts: PackCut[]
  revisions: PackRevision[]
}

type Loose = Record<string, unknown>

function isObject(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null
}

function isText(value: unknown): value is string {
  return typeof value === 'string' && value !== ''
}

function isNullableText(value: unknown): boolean {
  return value === null || typeof value === 'string'
}

export function isCount(value: unknown): value is number {
  return Number.isInteger(value) && (value as number) >= 0
}

/** The key under which a revision is found: one block at one revision number. */
export function revisionKey(ref: { block_id: string, rev_no: number }): string {
  return JSON.stringify([ref.block_id, ref.rev_no])
}

function isBlockRef(value: unknown): value is BlockRef {
  return isObject(value) && isText(value.block_id) && isCount(value.rev_no)
}

function isBlockRefList(value: unknown): value is BlockRef[] {
  return Array.isArray(value) && value.every(isBlockRef)
}

function isManifest(value: unknown): value is PackManifest {
  return isObject(value)
    && isText(value.id)
    && typeof value.name === 'string'
    && typeof value.is_active === 'boolean'
    && isCount(value.save_counter)
    && isCount(value.created_at)
    && isBlockRefList(value.entries)
}

function isRevision(value: unknown): value is PackRevision {
  return isObject(value)
    && isText(value.block_id)
    && isCount(value.rev_no)
    && isSealed(value.content)
    && typeof value.created_in_phase === 'string'
    && isCount(value.created_at)
    && isCount(value.last_edited_at)
    && (value.settled_at === null || typeof value.settled_at === 'number')
    && isCount(value.word_count)
}

function isCut(value: unknown): value is PackCut {
  return isObject(value)
    && isText(value.id)
    && isNullableText(value.source_chapter_id)
    && typeof value.source_title === 'string'
    && typeof value.source_manifest_name === 'string'
    && isCount(value.position)
    && isNullableText(value.prev_block_id)
    && isNullableText(value.next_block_id)
    && (value.note === null || isSealed(value.note))
    && isCount(value.cut_at)
    && isBlockRefList(value.blocks)
}

function allNamed(refs: BlockRef[], revisions: PackRevision[]): boolean {
  const present = new Set(revisions.map(revisionKey))
  return refs.every((ref) => present.has(revisionKey(ref)))
}

export function isChapterPack(value: unknown): value is ChapterPack {
  if (!isObject(value) || value.format !== CHAPTER_PACK_FORMAT || value.version !== PACK_VERSION) return false
  const { manifests, revisions } = value
  if (!Array.isArray(manifests) || manifests.length === 0 || !manifests.every(isManifest)) return false
  if (manifests.filter((manifest) => manifest.is_active).length !== 1) return false
  if (!Array.isArray(revisions) || !revisions.every(isRevision)) return false
  return allNamed(manifests.flatMap((manifest) => manifest.entries), revisions)
    && Array.isArray(value.passes)
    && (value.plan === undefined || isNullableText(value.plan))
}

export function isStoryPack(value: unknown): value is StoryPack {
  if (!isObject(value) || value.format !== STORY_PACK_FORMAT || value.version !== PACK_VERSION) return false
  const { cuts, revisions } = value
  return isCount(value.counter)
    && Array.isArray(cuts) && cuts.every(isCut)
    && Array.isArray(revisions) && revisions.every(isRevision)
    && allNamed(cuts.flatMap((cut) => cut.blocks), revisions)
}

/** The Word importer's pack: one block at revision 0 holding the whole imported chapter. */
export function newChapterPack(content: SealedEnvelope, wordCount: number, phase: string, now: number): ChapterPack {
  const blockId = crypto.randomUUID()
  return {
    format: CHAPTER_PACK_FORMAT,
    version: PACK_VERSION,
    manifests: [{
      id: crypto.randomUUID(),
      name: 'main',
      is_active: true,
      save_counter: 0,
      created_at: now,
      entries: [{ block_id: blockId, rev_no: 0 }],
    }],
    revisions: [{
      block_id: blockId,
      rev_no: 0,
      content,
      created_in_phase: phase,
      created_at: now,
      last_edited_at: now,
      settled_at: null,
      word_count: wordCount,
    }],
    passes: [],
  }
}

export function activeManifest(pack: ChapterPack): PackManifest | undefined {
  return pack.manifests.find((manifest) => manifest.is_active)
}

/** The base a save of this pack goes against. */
export function packHead(pack: ChapterPack): { manifestId: string, counter: number } {
  const manifest = activeManifest(pack)
  if (!manifest) throw new Error(NO_ACTIVE_MANIFEST)
  return { manifestId: manifest.id, counter: manifest.save_counter }
}

/** Words of the active text; a revision missing from the pack counts 0. */
export function packWordCount(pack: ChapterPack): number {
  const manifest = activeManifest(pack)
  if (!manifest) return 0
  const words = new Map(pack.revisions.map((revision) => [revisionKey(revision), revision.word_count]))
  return manifest.entries.reduce((sum, entry) => sum + (words.get(revisionKey(entry)) ?? 0), 0)
}

/** Every block id a chapter pack names, in its manifests or its revisions. */
export function packBlockIds(pack: ChapterPack): string[] {
  const ids = new Set(pack.revisions.map((revision) => revision.block_id))
  for (const manifest of pack.manifests) for (const entry of manifest.entries) ids.add(entry.block_id)
  return [...ids]
}

/** The pack with some blocks under new ids (old id -> new id); their passes get new ids too. */
export function renamePackBlocks(pack: ChapterPack, renamed: ReadonlyMap<string, string>): ChapterPack {
  const id = (blockId: string) => renamed.get(blockId) ?? blockId
  return {
    ...pack,
    manifests: pack.manifests.map((manifest) =>
      ({ ...manifest, entries: manifest.entries.map((entry) => ({ ...entry, block_id: id(entry.block_id) })) })),
    revisions: pack.revisions.map((revision) => ({ ...revision, block_id: id(revision.block_id) })),
    passes: pack.passes.map((pass) =>
      (renamed.has(pass.block_id) ? { ...pass, id: crypto.randomUUID(), block_id: id(pass.block_id) } : { ...pass })),
  }
}
