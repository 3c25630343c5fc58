// What the stand-in needs to know about chapter packs and story packs: their heads and counts.

/** The active manifest's id and counter, or null when the pack has not exactly one usable active manifest. */
export function chapterHead(pack) {
  if (typeof pack !== 'object' || pack === null || !Array.isArray(pack.manifests)) return null
  const active = pack.manifests.filter((manifest) => manifest?.is_active === true)
  if (active.length !== 1) return null
  const [{ id, save_counter: counter }] = active
  if (typeof id !== 'string' || id === '' || !Number.isInteger(counter) || counter < 0) return null
  return { manifestId: id, counter }
}

/** An empty chapter: one active "main" manifest with no blocks, counter 0. */
export function emptyChapterPack(manifestId, now) {
  return {
    format: 'wold-chapter-pack',
    version: 1,
    manifests: [{ id: manifestId, name: 'main', is_active: true, save_counter: 0, created_at: now, entries: [] }],
    revisions: [],
    passes: [],
    plan: null,
  }
}

/** Proofreading counts of the active text: blocks passed at their current revision, blocks passed only earlier. */
export function proofCounts(pack) {
  const entries = pack.manifests.find((manifest) => manifest.is_active)?.entries ?? []
  const passes = (pack.passes ?? []).filter((pass) => pass?.pass_type === 'proofread')
  let proofed = 0
  let touched = 0
  for (const entry of entries) {
    const ofBlock = passes.filter((pass) => pass.block_id === entry.block_id)
    if (ofBlock.some((pass) => pass.rev_no === entry.rev_no)) proofed += 1
    else if (ofBlock.length > 0) touched += 1
  }
  return { proofed_blocks: proofed, touched_blocks: touched, total_blocks: entries.length }
}

export function isStoryPack(pack) {
  return typeof pack === 'object' && pack !== null && pack.format === 'wold-story-pack' && pack.version === 1
    && Number.isInteger(pack.counter) && pack.counter >= 0 && Array.isArray(pack.cuts) && Array.isArray(pack.revisions)
}
