// The body of a chapter pack save, as the JSON text JSON.stringify would give, handed over as a Blob made of parts.
// A long chapter's pack is megabytes, almost all of it revisions that the previous save sent unchanged: their text
// is kept as Blobs, per run of blocks, and only the runs that changed are written out and encoded again. A run's
// Blob is made in a task of its own after the save that first sent it, so that save costs no more than one Blob of
// the whole body would.
//
// Packs are values: a revision object is never changed once made, and a new text is a new object. The runs are
// recognised by the identity of their revision objects, so an unchanged run costs nothing to send again.
import type { PackRevision } from '@library/model'
import type { ChapterPackSave } from './records'

/**
 * About one block in this many ends a run, so the ends stay put when blocks come or go. Measured at 5,000 paragraphs:
 * runs of ~32 blocks made the body of one key's save in 40 ms (joining ~300 parts), ~128 in 28 ms, ~512 in 40 ms
 * (encoding the one changed run).
 */
const RUN_END_ONE_IN = 128

interface SentRun {
  revisions: readonly PackRevision[]
  /** The run's JSON text, as a Blob once one is made. */
  text: Blob | string
}

/** Sent runs by their first revision; a run is gone with its revisions. */
const sentRuns = new WeakMap<PackRevision, SentRun>()

export function chapterPackBody(save: ChapterPackSave): Blob {
  const { revisions } = save.pack
  // The revisions are written apart: the rest of the body is written whole, with a mark where they go.
  const mark = `revisions:${crypto.randomUUID()}`
  const rest = JSON.stringify(save, (_key, value: unknown) => (value === revisions ? mark : value))
  const [before, after, ...more] = rest.split(JSON.stringify(mark))
  if (after === undefined || more.length > 0) return new Blob([JSON.stringify(save)])
  const parts: BlobPart[] = [before!, '[']
  runsOf(revisions).forEach((run, index) => {
    if (index > 0) parts.push(',')
    parts.push(runPart(run))
  })
  parts.push(']', after)
  return new Blob(parts)
}

/** The revisions in runs of whole blocks, each ending after a block whose id says so. */
function runsOf(revisions: readonly PackRevision[]): PackRevision[][] {
  const runs: PackRevision[][] = []
  let run: PackRevision[] = []
  revisions.forEach((revision, index) => {
    run.push(revision)
    const next = revisions[index + 1]
    if (!next || (next.block_id !== revision.block_id && endsRun(revision.block_id))) {
      runs.push(run)
      run = []
    }
  })
  return runs
}

function endsRun(blockId: string): boolean {
  // FNV-1a: any stable spread of ids will do.
  let hash = 0x811c9dc5
  for (let i = 0; i < blockId.length; i++) hash = Math.imul(hash ^ blockId.charCodeAt(i), 0x01000193)
  return (hash >>> 0) % RUN_END_ONE_IN === 0
}

function runPart(run: readonly PackRevision[]): BlobPart {
  const sent = sentRuns.get(run[0]!)
  if (sent && sent.revisions.length === run.length && sent.revisions.every((revision, i) => revision === run[i])) {
    return asBlob(sent)
  }
  const fresh: SentRun = { revisions: run, text: run.map((revision) => JSON.stringify(revision)).join(',') }
  sentRuns.set(run[0]!, fresh)
  // Each in a task of its own: keys typed meanwhile are taken between them.
  setTimeout(() => asBlob(fresh))
  return fresh.text
}

function asBlob(run: SentRun): Blob {
  if (typeof run.text === 'string') run.text = new Blob([run.text])
  return run.text
}
