// Merges that keep offline work when a queued save meets a newer server state: nothing typed is ever dropped.
import {
  STORY_PACK_FORMAT, PACK_VERSION, activeManifest, revisionKey,
  type BlockRef, type ChapterPack, type PackRevision, type StoryPack,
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

/**
 * Keeps the server's chapter in force and adds the local text as an inactive manifest named "conflict" and the time.
 * Save the result against the server pack's head.
 */
export function mergeChapterConflict(server: ChapterPack, local: ChapterPack, now: number): ChapterPack {
  const localActive = activeManifest(local)
  if (!localActive) throw new Error(NO_LOCAL_ACTIVE)
  const merger = revisionMerger(server.revisions)
  const localRevisions = new Map(local.revisions.map((revision) => [revisionKey(revision), revision]))
  for (const entry of localActive.entries) {
    const revision = localRevisions.get(revisionKey(entry))
    if (revision) merger.add(revision)
  }

  const serverPassIds = new Set(server.passes.map((pass) => pass.id))
  const localPasses = local.passes
    .filter((pass) => !serverPassIds.has(pass.id))
    .map((pass) => ({ ...pass, ...merger.renumber(pass) }))
    .filter((pass) => merger.byKey.has(revisionKey(pass)))

  return {
    ...server,
    manifests: [
      ...server.manifests.map((manifest) => ({ ...manifest, entries: manifest.entries.map((entry) => ({ ...entry })) })),
      {
        id: crypto.randomUUID(),
        name: `conflict ${new Date(now).toISOString()}`,
        is_active: false,
        save_counter: 0,
        created_at: now,
        entries: localActive.entries.map(merger.renumber),
      },
    ],
    revisions: merger.revisions,
    passes: [...server.passes.map((pass) => ({ ...pass })), ...localPasses],
  }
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
