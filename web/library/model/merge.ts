// Merges that keep offline work when a queued save meets a newer server state: nothing typed is ever dropped.
import {
  STORY_PACK_FORMAT, PACK_VERSION, activeManifest, revisionKey,
  type BlockRef, type ChapterPack, type PackManifest, type PackRevision, type StoryPack,
} from './packs'

const NO_LOCAL_ACTIVE = 'conflict merge: local pack has no active manifest'

/**
 * Collects revisions over a starting list. A revision whose key is taken with the same content is skipped; one whose
 * key is taken with other content is added under its block's next free number, and that renumbering is remembered.
 */
function revisionMerger(start: PackRevision[]) {
  const revisions = start.map((revision) => ({ ...revision }))
  const byKey = new Map<string, PackRevision>()
  const highest = new Map<string, number>()
  const renumbered = new Map<string, number>()
  const index = (revision: PackRevision) => {
    byKey.set(revisionKey(revision), revision)
    highest.set(revision.block_id, Math.max(highest.get(revision.block_id) ?? -1, revision.rev_no))
  }
  revisions.forEach(index)

  const add = (revision: PackRevision) => {
    const existing = byKey.get(revisionKey(revision))
    if (existing && JSON.stringify(existing.content) === JSON.stringify(revision.content)) return
    const added = existing ? { ...revision, rev_no: highest.get(revision.block_id)! + 1 } : { ...revision }
    if (existing) renumbered.set(revisionKey(revision), added.rev_no)
    revisions.push(added)
    index(added)
  }
  const renumber = (ref: BlockRef): BlockRef =>
    ({ block_id: ref.block_id, rev_no: renumbered.get(revisionKey(ref)) ?? ref.rev_no })

  return { revisions, byKey, add, renumber }
}

/** `pack` with one more inactive manifest: `manifest` of `from`, under `named`, its revisions and passes brought along. */
function withManifestOf(pack: ChapterPack, from: ChapterPack, manifest: PackManifest, named: Omit<PackManifest, 'entries'>): ChapterPack {
  const merger = revisionMerger(pack.revisions)
  const fromRevisions = new Map(from.revisions.map((revision) => [revisionKey(revision), revision]))
  for (const entry of manifest.entries) {
    const revision = fromRevisions.get(revisionKey(entry))
    if (revision) merger.add(revision)
  }

  const passIds = new Set(pack.passes.map((pass) => pass.id))
  const fromPasses = from.passes
    .filter((pass) => !passIds.has(pass.id))
    .map((pass) => ({ ...pass, ...merger.renumber(pass) }))
    .filter((pass) => merger.byKey.has(revisionKey(pass)))

  return {
    ...pack,
    manifests: [
      ...pack.manifests.map((kept) => ({ ...kept, entries: kept.entries.map((entry) => ({ ...entry })) })),
      { ...named, is_active: false, entries: manifest.entries.map(merger.renumber) },
    ],
    revisions: merger.revisions,
    passes: [...pack.passes.map((pass) => ({ ...pass })), ...fromPasses],
  }
}

const conflictManifest = (now: number) =>
  ({ id: crypto.randomUUID(), name: `conflict ${new Date(now).toISOString()}`, is_active: false, save_counter: 0, created_at: now })

/**
 * Keeps the server's chapter in force and adds the local text as an inactive manifest named "conflict" and the time.
 * Save the result against the server pack's head.
 */
export function mergeChapterConflict(server: ChapterPack, local: ChapterPack, now: number): ChapterPack {
  const localActive = activeManifest(local)
  if (!localActive) throw new Error(NO_LOCAL_ACTIVE)
  return withManifestOf(server, local, localActive, conflictManifest(now))
}

/**
 * Whether `newer` was made on top of `earlier`'s text: every save moves the manifest's counter by one, so a pack
 * made from an older copy of the chapter cannot be ahead of `earlier` on the same manifest. (Revisions are edited
 * in place while a session lasts, so their contents cannot tell.)
 */
function buildsOn(newer: ChapterPack, earlier: ChapterPack): boolean {
  const newerActive = activeManifest(newer)
  const earlierActive = activeManifest(earlier)
  return !!newerActive && !!earlierActive && newerActive.id === earlierActive.id
    && newerActive.save_counter > earlierActive.save_counter
}

/**
 * A newer pack of a chapter that is to replace an earlier one the server has not seen, with nothing of the earlier
 * one lost: when the newer was not made on top of the earlier text, that text stays as a conflict copy; earlier
 * conflict copies the newer lacks are brought along.
 */
export function keepUnseenText(newer: ChapterPack, earlier: ChapterPack, now: number): ChapterPack {
  const earlierActive = activeManifest(earlier)
  let kept = newer
  if (earlierActive && !buildsOn(newer, earlier)) kept = withManifestOf(kept, earlier, earlierActive, conflictManifest(now))
  for (const manifest of earlier.manifests) {
    if (manifest.is_active || kept.manifests.some((other) => other.id === manifest.id)) continue
    const { entries: _entries, ...named } = manifest
    kept = withManifestOf(kept, earlier, manifest, named)
  }
  return kept
}

function sameBlocks(a: BlockRef[], b: BlockRef[]): boolean {
  return a.length === b.length && a.every((ref, i) => ref.block_id === b[i]?.block_id && ref.rev_no === b[i]?.rev_no)
}

/** The union of two cut bins: every cut of both sides survives. The caller saves it with the counter raised by one. */
export function mergeStoryPacks(base: StoryPack | null, incoming: StoryPack): StoryPack {
  const start: StoryPack = base ?? { format: STORY_PACK_FORMAT, version: PACK_VERSION, counter: 0, cuts: [], revisions: [] }
  const merger = revisionMerger(start.revisions)
  incoming.revisions.forEach(merger.add)

  const cuts = start.cuts.map((cut) => ({ ...cut, blocks: cut.blocks.map((ref) => ({ ...ref })) }))
  for (const cut of incoming.cuts) {
    const blocks = cut.blocks.map(merger.renumber)
    const note = JSON.stringify(cut.note)
    if (cuts.some((kept) => sameBlocks(kept.blocks, blocks) && JSON.stringify(kept.note) === note)) continue
    const id = cuts.some((kept) => kept.id === cut.id) ? crypto.randomUUID() : cut.id
    cuts.push({ ...cut, id, blocks })
  }
  return { ...start, cuts, revisions: merger.revisions }
}
