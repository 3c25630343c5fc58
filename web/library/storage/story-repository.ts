// The one class that reads and writes a story file: the story row, chapters, their manifests (named block
// orders), block revisions, the cut bin and proofreading passes. It runs over any driver, so the same rules
// serve story files on the desktop, guest stories in a browser and the in-memory stores of account stories.

import { keepsRevisionHistory, normalizeStatus, type StoryStatus } from '@library/model/statuses'
import { agentText, PASS_TYPE_PROOFREAD, type PassAgent } from '@library/model/passAgents'
import type { PackPass } from '@library/model/packs'
import type { SegmentKind } from '@library/model/segments'
import type { StoryDbDriver } from './driver'
import { SCHEMA_STATEMENTS, WOLD_FORMAT, WOLD_FORMAT_VERSION } from './schema'

export interface RepositoryOptions {
  /** How long after its last change a block revision may still be edited in place. */
  sessionWindowMs?: number
}

const DEFAULT_SESSION_WINDOW_MS = 90 * 60 * 1000

export interface StoryRow {
  title: string
  phase: StoryStatus
  created_at: number
  updated_at: number
  target_wordcount?: number
  page_size?: string
  chapter_numbering: string | null
  /** Absent when never set; null when set to null. */
  book_meta?: unknown
  encryption?: unknown
  paragraph_style?: unknown
}

export interface StoryPatch {
  title?: string
  /** Written as given; reading normalises it. */
  phase?: string
  target_wordcount?: number | null
  page_size?: string | null
  chapter_numbering?: string | null
  book_meta?: unknown
  paragraph_style?: unknown
  encryption?: unknown
}

export interface ChapterRow {
  id: string
  kind: SegmentKind
  title: string
  position: number
  active_manifest_id: string
}

export interface BinnedChapterRow extends ChapterRow {
  deleted_at: number
}

export interface ManifestHead {
  id: string
  name: string
  save_counter: number
}

export interface ManifestRow extends ManifestHead {
  chapter_id: string
  is_active: boolean
  created_at: number
}

export interface ManifestEntry {
  block_id: string
  rev_no: number
}

export interface ChapterDocBlock {
  block_id: string
  rev_no: number
  content: unknown
  settled: boolean
  word_count: number
  created_in_phase: StoryStatus
  passed: boolean
  ever_passed: boolean
}

export interface ChapterDocument {
  manifestId: string
  counter: number
  blocks: ChapterDocBlock[]
}

/** A changed or new block of an edit; `content` is its sealed envelope. */
export interface BlockChange {
  blockId: string
  content: unknown
  wordCount: number
}

export interface EditInput {
  order: readonly string[]
  changed: readonly BlockChange[]
  baseManifestId: string
  baseCounter: number
  now: number
}

/** An out-of-date base is a result, never an error. */
export type EditResult = { ok: true, counter: number } | { ok: false, conflict: { counter: number } }

export interface CutOptions {
  chapterId: string | null
  chapterTitle: string
  manifestName: string
  position: number
  prevBlockId: string | null
  nextBlockId: string | null
  note: unknown
  now: number
}

export interface CutRecord {
  id: string
  source_chapter_id: string | null
  source_title: string
  source_manifest_name: string
  position: number
  prev_block_id: string | null
  next_block_id: string | null
  note: unknown
  cut_at: number
  blocks: ManifestEntry[]
}

export interface RecordPassOptions {
  passType: string
  agent: PassAgent
  notes?: string | null
  now: number
}

/** The chapter's new base after a pass change. */
export interface ManifestSave {
  manifestId: string
  counter: number
}

/** A stored pass: the same fields a chapter pack carries. */
export type PassRow = PackPass

/** Prefix of the error `applyEdit` throws when a new block's id already belongs to other text of the file. */
export const BLOCK_ID_TAKEN = 'app/block-id-taken'

/**
 * A new block carries an id the file already holds elsewhere (a paragraph copied from another chapter, or
 * brought back by undo after its cut was saved). The caller gives those blocks fresh ids and saves again;
 * `foreignBlockIds` finds them beforehand.
 */
export class BlockIdTakenError extends Error {
  constructor(readonly blockIds: string[]) {
    super(`${BLOCK_ID_TAKEN}: block ids already used elsewhere in the story: ${blockIds.join(', ')}`)
    this.name = 'BlockIdTakenError'
  }
}

/** The story row as stored: JSON members as text, unset members as NULL. */
interface StoredStoryRow {
  title: string
  phase: string
  created_at: number
  updated_at: number
  target_wordcount: number | null
  page_size: string | null
  chapter_numbering: string | null
  book_meta: string | null
  encryption: string | null
  paragraph_style: string | null
}

interface PositionedEntry extends ManifestEntry {
  position: number
}

// Lists of ids and entries travel as one JSON parameter, read back with json_each: always bound, never
// spliced into the SQL, and one statement whatever the length.
const IDS = 'SELECT value FROM json_each(?)'
const ENTRIES = `SELECT json_extract(value, '$[0]') AS block_id, json_extract(value, '$[1]') AS rev_no,
  CAST(key AS INTEGER) AS position FROM json_each(?)`

const idList = (ids: Iterable<string>) => JSON.stringify([...ids])
const entryList = (entries: readonly ManifestEntry[]) => JSON.stringify(entries.map((e) => [e.block_id, e.rev_no]))

const jsonOrNull = (value: unknown) => (value === undefined ? null : JSON.stringify(value))
const isPlainObject = (value: unknown) => typeof value === 'object' && value !== null && !Array.isArray(value)

export class StoryRepository {
  private readonly sessionWindowMs: number

  private constructor(private readonly driver: StoryDbDriver, options: RepositoryOptions = {}) {
    this.sessionWindowMs = options.sessionWindowMs ?? DEFAULT_SESSION_WINDOW_MS
  }

  /** Makes a new story file: schema, identity rows and the story row, all or nothing. */
  static async create(driver: StoryDbDriver, { title, now }: { title: string, now: number }): Promise<StoryRepository> {
    await driver.transaction(async () => {
      for (const statement of SCHEMA_STATEMENTS) await driver.run(statement)
      await driver.run('INSERT INTO meta (key, value) VALUES (?, ?)', ['format', WOLD_FORMAT])
      await driver.run('INSERT INTO meta (key, value) VALUES (?, ?)', ['format_version', String(WOLD_FORMAT_VERSION)])
      await driver.run(`INSERT INTO story (id, title, phase, created_at, updated_at) VALUES (1, ?, 'drafting', ?, ?)`,
        [title, now, now])
    })
    return new StoryRepository(driver)
  }

  /** Opens an existing story file; refuses foreign files and newer versions before changing anything. */
  static async open(driver: StoryDbDriver, options?: RepositoryOptions): Promise<StoryRepository> {
    let meta: { key: string, value: string }[]
    try {
      meta = await driver.all('SELECT key, value FROM meta')
    } catch {
      throw new Error('Not a .wold file (no meta table)')
    }
    const value = (key: string) => meta.find((row) => row.key === key)?.value
    if (value('format') !== WOLD_FORMAT) throw new Error('Not a .wold file')
    const version = value('format_version')
    if (Number(version) > WOLD_FORMAT_VERSION) {
      throw new Error(`This .wold file is version ${version}, newer than this app supports (${WOLD_FORMAT_VERSION})`)
    }
    const columns = await driver.all<{ name: string }>('PRAGMA table_info(chapters)')
    if (!columns.some((column) => column.name === 'deleted_at')) {
      await driver.run('ALTER TABLE chapters ADD COLUMN deleted_at INTEGER')
    }
    return new StoryRepository(driver, options)
  }

  // ---- The story row ----

  async getStory(): Promise<StoryRow> {
    const [row] = await this.driver.all<StoredStoryRow>(
      `SELECT title, phase, created_at, updated_at, target_wordcount, page_size, chapter_numbering, book_meta,
        encryption, paragraph_style FROM story WHERE id = 1`)
    if (!row) throw new Error('Story not found')
    const story: StoryRow = {
      title: row.title,
      phase: normalizeStatus(row.phase),
      created_at: row.created_at,
      updated_at: row.updated_at,
      chapter_numbering: row.chapter_numbering,
    }
    if (row.target_wordcount !== null) story.target_wordcount = row.target_wordcount
    if (row.page_size !== null) story.page_size = row.page_size
    if (row.book_meta !== null) story.book_meta = JSON.parse(row.book_meta)
    if (row.encryption !== null) story.encryption = JSON.parse(row.encryption)
    if (row.paragraph_style !== null && row.paragraph_style !== '') story.paragraph_style = JSON.parse(row.paragraph_style)
    return story
  }

  /** Members absent from the patch (or undefined) keep their value; nothing is validated here. */
  async updateStory(patch: StoryPatch, now: number): Promise<void> {
    const current = await this.getStory()
    const pick = <K extends keyof StoryPatch & keyof StoryRow>(key: K) =>
      (patch[key] !== undefined ? patch[key] : current[key])
    const paragraphStyle = pick('paragraph_style')
    await this.driver.run(
      `UPDATE story SET title = ?, phase = ?, target_wordcount = ?, page_size = ?, chapter_numbering = ?,
        book_meta = ?, encryption = ?, paragraph_style = ?, updated_at = ? WHERE id = 1`,
      [
        patch.title ?? current.title,
        patch.phase ?? current.phase,
        pick('target_wordcount') ?? null,
        pick('page_size') ?? null,
        pick('chapter_numbering') ?? null,
        jsonOrNull(pick('book_meta')),
        jsonOrNull(pick('encryption')),
        isPlainObject(paragraphStyle) ? JSON.stringify(paragraphStyle) : null,
        now,
      ])
  }

  // ---- Chapters ----

  listChapters(): Promise<ChapterRow[]> {
    return this.driver.all<ChapterRow>(
      `SELECT id, kind, title, position, active_manifest_id FROM chapters WHERE deleted_at IS NULL
        ORDER BY position`)
  }

  listDeletedChapters(): Promise<BinnedChapterRow[]> {
    return this.driver.all<BinnedChapterRow>(
      `SELECT id, kind, title, position, active_manifest_id, deleted_at FROM chapters WHERE deleted_at IS NOT NULL
        ORDER BY deleted_at DESC`)
  }

  /** Inserts a chapter with an empty "main" manifest at the given place (clamped), or at the end. */
  async addChapter({ kind, title, position, now }: { kind: SegmentKind, title: string, position?: number, now: number }): Promise<string> {
    const chapterId = crypto.randomUUID()
    const manifestId = crypto.randomUUID()
    return this.driver.transaction(async () => {
      const count = await this.liveChapterCount()
      const place = position === undefined || !Number.isFinite(position)
        ? count
        : Math.min(Math.max(Math.trunc(position), 0), count)
      await this.driver.run('UPDATE chapters SET position = position + 1 WHERE deleted_at IS NULL AND position >= ?', [place])
      await this.driver.run(
        `INSERT INTO chapters (id, kind, title, position, active_manifest_id, plan, deleted_at)
          VALUES (?, ?, ?, ?, ?, NULL, NULL)`, [chapterId, kind, title, place, manifestId])
      await this.driver.run(
        `INSERT INTO manifests (id, chapter_id, name, is_active, save_counter, created_at) VALUES (?, ?, 'main', 1, 0, ?)`,
        [manifestId, chapterId, now])
      await this.touch(now)
      return chapterId
    })
  }

  async renameChapter(chapterId: string, title: string, now: number): Promise<void> {
    await this.driver.transaction(async () => {
      await this.driver.run('UPDATE chapters SET title = ? WHERE id = ?', [title, chapterId])
      await this.touch(now)
    })
  }

  /** Moves a live chapter to a place among the live chapters, shifting the ones in between. */
  async moveChapter(chapterId: string, target: number, now: number): Promise<void> {
    await this.driver.transaction(async () => {
      const current = await this.livePosition(chapterId)
      const count = await this.liveChapterCount()
      if (!Number.isInteger(target) || target < 0 || target >= count) {
        throw new Error(`moveChapter: position ${target} is outside the chapters 0 to ${count - 1}`)
      }
      if (target > current) {
        await this.driver.run(
          'UPDATE chapters SET position = position - 1 WHERE deleted_at IS NULL AND position > ? AND position <= ?',
          [current, target])
      } else if (target < current) {
        await this.driver.run(
          'UPDATE chapters SET position = position + 1 WHERE deleted_at IS NULL AND position >= ? AND position < ?',
          [target, current])
      }
      await this.driver.run('UPDATE chapters SET position = ? WHERE id = ?', [target, chapterId])
      await this.touch(now)
    })
  }

  /** Puts a live chapter in the bin; its manifests and text stay. */
  async softDeleteChapter(chapterId: string, now: number): Promise<void> {
    await this.driver.transaction(async () => {
      const position = await this.livePosition(chapterId)
      await this.driver.run('UPDATE chapters SET deleted_at = ?, position = -1 WHERE id = ?', [now, chapterId])
      await this.closeGapAfter(position)
      await this.touch(now)
    })
  }

  /** Brings a chapter back from the bin, at the end of the live chapters. */
  async restoreChapter(chapterId: string, now: number): Promise<void> {
    await this.driver.transaction(async () => {
      const [binned] = await this.driver.all(
        'SELECT 1 AS found FROM chapters WHERE id = ? AND deleted_at IS NOT NULL', [chapterId])
      if (!binned) throw new Error('Chapter not found in bin')
      const count = await this.liveChapterCount()
      await this.driver.run('UPDATE chapters SET position = ?, deleted_at = NULL WHERE id = ?', [count, chapterId])
      await this.touch(now)
    })
  }

  /**
   * Deletes a chapter for good, live or binned. Its active manifest goes to the cut bin as one cut when any
   * of its blocks has substance; every block nothing names any longer goes with the chapter.
   */
  async deleteChapter(chapterId: string, now: number): Promise<void> {
    await this.driver.transaction(async () => {
      const [chapter] = await this.driver.all<{ position: number, title: string }>(
        'SELECT position, title FROM chapters WHERE id = ?', [chapterId])
      if (!chapter) throw new Error('Chapter not found')
      const blocks = await this.driver.all<{ block_id: string }>(
        `SELECT DISTINCT block_id FROM manifest_blocks
          WHERE manifest_id IN (SELECT id FROM manifests WHERE chapter_id = ?)`, [chapterId])
      const [active] = await this.driver.all<{ id: string, name: string }>(
        'SELECT id, name FROM manifests WHERE chapter_id = ? AND is_active = 1', [chapterId])
      if (active) {
        const entries = await this.manifestEntries(active.id)
        if (entries.length > 0 && (await this.entriesWithSubstance(entries)).length > 0) {
          await this.insertCut(entries, {
            chapterId: null, chapterTitle: chapter.title, manifestName: active.name, position: 0,
            prevBlockId: null, nextBlockId: null, note: null, now,
          })
        }
      }
      await this.driver.run(
        'DELETE FROM manifest_blocks WHERE manifest_id IN (SELECT id FROM manifests WHERE chapter_id = ?)', [chapterId])
      await this.driver.run('DELETE FROM manifests WHERE chapter_id = ?', [chapterId])
      await this.dropUnreferencedBlocks(blocks.map((row) => row.block_id))
      await this.driver.run('DELETE FROM chapters WHERE id = ?', [chapterId])
      if (chapter.position >= 0) await this.closeGapAfter(chapter.position)
      await this.touch(now)
    })
  }

  async saveChapterPlan(chapterId: string, plan: string | null, now: number): Promise<void> {
    await this.driver.transaction(async () => {
      await this.driver.run('UPDATE chapters SET plan = ? WHERE id = ?', [plan, chapterId])
      await this.touch(now)
    })
  }

  async getChapterPlan(chapterId: string): Promise<string | null> {
    const [row] = await this.driver.all<{ plan: string | null }>('SELECT plan FROM chapters WHERE id = ?', [chapterId])
    if (!row) throw new Error(`Chapter not found: ${chapterId}`)
    return row.plan
  }

  // ---- Manifests and chapter reads ----

  async activeManifest(chapterId: string): Promise<ManifestHead> {
    const [manifest] = await this.driver.all<ManifestHead>(
      'SELECT id, name, save_counter FROM manifests WHERE chapter_id = ? AND is_active = 1', [chapterId])
    if (!manifest) throw new Error(`No active manifest for chapter ${chapterId}`)
    return manifest
  }

  manifestEntries(manifestId: string): Promise<ManifestEntry[]> {
    return this.driver.all<ManifestEntry>(
      'SELECT block_id, rev_no FROM manifest_blocks WHERE manifest_id = ? ORDER BY position', [manifestId])
  }

  /** The active manifest's blocks in order, each at the revision it shows, with its pass state. */
  async getChapterDoc(chapterId: string): Promise<ChapterDocument> {
    const manifest = await this.activeManifest(chapterId)
    const rows = await this.driver.all<{
      block_id: string, rev_no: number, content: string, settled_at: number | null, word_count: number,
      created_in_phase: string, passed: number, ever_passed: number
    }>(
      `SELECT m.block_id, m.rev_no, r.content, r.settled_at, r.word_count, r.created_in_phase,
        EXISTS (SELECT 1 FROM passes p WHERE p.block_id = m.block_id AND p.rev_no = m.rev_no AND p.pass_type = ?) AS passed,
        EXISTS (SELECT 1 FROM passes p WHERE p.block_id = m.block_id AND p.pass_type = ?) AS ever_passed
      FROM manifest_blocks m JOIN revisions r ON r.block_id = m.block_id AND r.rev_no = m.rev_no
      WHERE m.manifest_id = ? ORDER BY m.position`,
      [PASS_TYPE_PROOFREAD, PASS_TYPE_PROOFREAD, manifest.id])
    return {
      manifestId: manifest.id,
      counter: manifest.save_counter,
      blocks: rows.map((row) => ({
        block_id: row.block_id,
        rev_no: row.rev_no,
        content: JSON.parse(row.content) as unknown,
        settled: row.settled_at !== null,
        word_count: row.word_count,
        created_in_phase: normalizeStatus(row.created_in_phase),
        passed: row.passed === 1,
        ever_passed: row.ever_passed === 1,
      })),
    }
  }

  async chapterWordCount(chapterId: string): Promise<number> {
    const manifest = await this.activeManifest(chapterId)
    const [row] = await this.driver.all<{ words: number }>(
      `SELECT COALESCE(SUM(r.word_count), 0) AS words
        FROM manifest_blocks m JOIN revisions r ON r.block_id = m.block_id AND r.rev_no = m.rev_no
        WHERE m.manifest_id = ?`, [manifest.id])
    return row?.words ?? 0
  }

  async chapterProgress(chapterId: string, passType: string): Promise<{ done: number, total: number }> {
    const { proofed, total } = await this.chapterProofCounts(chapterId, passType)
    return { done: proofed, total }
  }

  /** `proofed`: the shown revision is passed; `touched`: it is not, but an earlier revision of the block was. */
  async chapterProofCounts(chapterId: string, passType: string): Promise<{ proofed: number, touched: number, total: number }> {
    const manifest = await this.activeManifest(chapterId)
    const [row] = await this.driver.all<{ proofed: number | null, touched: number | null, total: number }>(
      `SELECT COUNT(*) AS total, SUM(shown) AS proofed, SUM(NOT shown AND earlier) AS touched FROM (
        SELECT EXISTS (SELECT 1 FROM passes p WHERE p.block_id = m.block_id AND p.rev_no = m.rev_no AND p.pass_type = ?) AS shown,
          EXISTS (SELECT 1 FROM passes p WHERE p.block_id = m.block_id AND p.rev_no <> m.rev_no AND p.pass_type = ?) AS earlier
        FROM manifest_blocks m WHERE m.manifest_id = ?)`,
      [passType, passType, manifest.id])
    return { proofed: row?.proofed ?? 0, touched: row?.touched ?? 0, total: row?.total ?? 0 }
  }

  /**
   * Of the given block ids, those the file already holds but this chapter's active manifest does not show
   * (text of another chapter, another manifest or the cut bin). A save that brought them as new blocks would
   * be refused with `BlockIdTakenError`, so the page gives them fresh ids first.
   */
  async foreignBlockIds(chapterId: string, blockIds: readonly string[]): Promise<string[]> {
    const manifest = await this.activeManifest(chapterId)
    return this.blocksHeldElsewhere(manifest.id, blockIds)
  }

  // ---- Chapter edits ----

  /**
   * Saves a chapter's new block order and changed blocks in one transaction. A stale base changes nothing and
   * answers the current counter. Blocks that left the chapter are kept as cuts when they have substance.
   */
  applyEdit(chapterId: string, edit: EditInput): Promise<EditResult> {
    return this.driver.transaction(async (): Promise<EditResult> => {
      const manifest = await this.activeManifest(chapterId)
      if (manifest.id !== edit.baseManifestId || manifest.save_counter !== edit.baseCounter) {
        return { ok: false, conflict: { counter: manifest.save_counter } }
      }
      checkEditShape(edit)
      const phase = await this.storyPhase()
      const stored = await this.positionedEntries(manifest.id)
      const shown = new Map(stored.map((entry) => [entry.block_id, entry.rev_no]))
      const changedIds = new Set(edit.changed.map((change) => change.blockId))
      const unknown = edit.order.find((id) => !shown.has(id) && !changedIds.has(id))
      if (unknown !== undefined) throw new Error(`order contains unknown block ${unknown}`)
      const newIds = [...changedIds].filter((id) => !shown.has(id))
      if (newIds.length > 0) {
        const taken = await this.blocksHeldElsewhere(manifest.id, newIds)
        if (taken.length > 0) throw new BlockIdTakenError(taken)
      }

      const revNos = new Map(shown)
      for (const change of edit.changed) {
        const current = shown.get(change.blockId)
        revNos.set(change.blockId, current === undefined
          ? await this.insertBlock(change, phase, edit.now)
          : await this.reviseBlock(change, current, manifest.id, phase, edit.now))
      }

      const title = await this.chapterTitle(chapterId)
      const kept = new Set(edit.order)
      const forgotten = await this.cutRemovedRuns(stored.filter((entry) => !kept.has(entry.block_id)), stored, {
        chapterId, chapterTitle: title, manifestName: manifest.name, now: edit.now,
      })
      await this.updateEntries(manifest.id, stored, edit.order.map((id) => ({ block_id: id, rev_no: revNos.get(id)! })))
      await this.dropUnreferencedBlocks(forgotten)
      const counter = manifest.save_counter + 1
      await this.driver.run('UPDATE manifests SET save_counter = ? WHERE id = ?', [counter, manifest.id])
      await this.touch(edit.now)
      return { ok: true, counter }
    })
  }

  /** Adds a new block at revision 1. A step of a caller's transaction. */
  async insertBlock(change: BlockChange, phase: StoryStatus, now: number): Promise<number> {
    await this.driver.run('INSERT INTO blocks (id, created_at) VALUES (?, ?)', [change.blockId, now])
    await this.driver.run(
      `INSERT INTO revisions (block_id, rev_no, content, created_in_phase, created_at, last_edited_at, settled_at, word_count)
        VALUES (?, 1, ?, ?, ?, ?, NULL, ?)`,
      [change.blockId, JSON.stringify(change.content), phase, now, now, change.wordCount])
    return 1
  }

  /**
   * Changes the revision the manifest shows in place while it is unsettled, recent and nobody else's; else
   * settles it and starts the next revision. Returns the revision the manifest now shows.
   */
  async reviseBlock(change: BlockChange, revNo: number, manifestId: string, phase: StoryStatus, now: number): Promise<number> {
    const [revision] = await this.driver.all<{ settled_at: number | null, last_edited_at: number, latest: number }>(
      `SELECT settled_at, last_edited_at, (SELECT MAX(rev_no) FROM revisions WHERE block_id = ?) AS latest
        FROM revisions WHERE block_id = ? AND rev_no = ?`, [change.blockId, change.blockId, revNo])
    if (!revision) throw new Error(`Revision not found: ${change.blockId}#${revNo}`)
    const pinned = await this.isPinnedElsewhere(change.blockId, revNo, manifestId)
    const content = JSON.stringify(change.content)

    if (revision.settled_at === null && now - revision.last_edited_at <= this.sessionWindowMs && !pinned) {
      await this.driver.run(
        'UPDATE revisions SET content = ?, word_count = ?, last_edited_at = ? WHERE block_id = ? AND rev_no = ?',
        [content, change.wordCount, now, change.blockId, revNo])
      return revNo
    }

    if (revision.settled_at === null) {
      await this.driver.run('UPDATE revisions SET settled_at = last_edited_at WHERE block_id = ? AND rev_no = ?',
        [change.blockId, revNo])
    }
    // After a merge or an import the block may already hold higher numbers than the one shown (kept by
    // another manifest or a cut): the next revision follows the highest, never collides with it.
    const next = revision.latest + 1
    await this.driver.run(
      `INSERT INTO revisions (block_id, rev_no, content, created_in_phase, created_at, last_edited_at, settled_at, word_count)
        VALUES (?, ?, ?, ?, ?, ?, NULL, ?)`,
      [change.blockId, next, content, phase, now, now, change.wordCount])
    if (!keepsRevisionHistory(phase) && !pinned) {
      await this.driver.run('DELETE FROM passes WHERE block_id = ? AND rev_no = ?', [change.blockId, revNo])
      await this.driver.run('DELETE FROM revisions WHERE block_id = ? AND rev_no = ?', [change.blockId, revNo])
    }
    return next
  }

  /** Whether another manifest or any cut shows this very revision. */
  async isPinnedElsewhere(blockId: string, revNo: number, manifestId: string): Promise<boolean> {
    const [row] = await this.driver.all<{ pinned: number }>(
      `SELECT EXISTS (SELECT 1 FROM manifest_blocks WHERE block_id = ? AND rev_no = ? AND manifest_id <> ?)
        OR EXISTS (SELECT 1 FROM cut_blocks WHERE block_id = ? AND rev_no = ?) AS pinned`,
      [blockId, revNo, manifestId, blockId, revNo])
    return row?.pinned === 1
  }

  /** A block entry has substance when the block has another settled revision or any pass. */
  async blockHasSubstance(blockId: string, revNo: number): Promise<boolean> {
    return (await this.entriesWithSubstance([{ block_id: blockId, rev_no: revNo }])).length > 0
  }

  /** Keeps entries in the cut bin as one cut, settling their blocks. A step of a caller's transaction. */
  createCut(entries: readonly ManifestEntry[], options: CutOptions): Promise<string> {
    return this.insertCut(entries, options)
  }

  /** Drops a block with its revisions and passes when no manifest and no cut names it any longer. */
  async dropBlockIfUnreferenced(blockId: string): Promise<void> {
    await this.dropUnreferencedBlocks([blockId])
  }

  /** Replaces a manifest's entries and counts it as a save. */
  async rewriteManifest(manifestId: string, entries: readonly ManifestEntry[], now: number): Promise<void> {
    await this.writeEntries(manifestId, entries)
    await this.driver.run('UPDATE manifests SET save_counter = save_counter + 1 WHERE id = ?', [manifestId])
    await this.touch(now)
  }

  /** Settles every unsettled revision of the block: its time becomes its last change. */
  async settleBlock(blockId: string): Promise<void> {
    await this.settleBlocks([blockId])
  }

  // ---- The cut bin ----

  async listCuts(): Promise<CutRecord[]> {
    const cuts = await this.driver.all<Omit<CutRecord, 'blocks' | 'note'> & { note: string | null }>(
      `SELECT id, source_chapter_id, source_title, source_manifest_name, position, prev_block_id, next_block_id,
        note, cut_at FROM cuts ORDER BY cut_at, rowid`)
    const entries = await this.driver.all<ManifestEntry & { cut_id: string }>(
      'SELECT cut_id, block_id, rev_no FROM cut_blocks ORDER BY cut_id, position')
    const blocksByCut = new Map<string, ManifestEntry[]>()
    for (const { cut_id, block_id, rev_no } of entries) {
      if (!blocksByCut.has(cut_id)) blocksByCut.set(cut_id, [])
      blocksByCut.get(cut_id)!.push({ block_id, rev_no })
    }
    return cuts.map((cut) => ({
      ...cut,
      note: cut.note === null ? null : JSON.parse(cut.note) as unknown,
      blocks: blocksByCut.get(cut.id) ?? [],
    }))
  }

  /** Moves the given blocks of the active manifest to the bin, one cut per run of neighbours. */
  cutBlocks(chapterId: string, blockIds: readonly string[], { note, now }: { note: unknown, now: number }): Promise<string[]> {
    return this.driver.transaction(async () => {
      const manifest = await this.activeManifest(chapterId)
      const stored = await this.positionedEntries(manifest.id)
      const cut = new Set(blockIds)
      for (const id of cut) {
        if (!stored.some((entry) => entry.block_id === id)) throw new Error('cutBlocks: block not in chapter')
      }
      const title = await this.chapterTitle(chapterId)
      const cutIds: string[] = []
      for (const run of consecutiveRuns(stored.filter((entry) => cut.has(entry.block_id)))) {
        cutIds.push(await this.insertCut(run, {
          ...neighbours(run, stored), chapterId, chapterTitle: title, manifestName: manifest.name, note, now,
        }))
      }
      await this.rewriteManifest(manifest.id, stored.filter((entry) => !cut.has(entry.block_id)), now)
      return cutIds
    })
  }

  /** Puts a cut's blocks back into a chapter's active manifest at the given place and empties the cut. */
  async restoreCut(cutId: string, chapterId: string, position: number, now: number): Promise<void> {
    await this.driver.transaction(async () => {
      const restored = await this.cutEntries(cutId)
      const manifest = await this.activeManifest(chapterId)
      const entries = await this.manifestEntries(manifest.id)
      const place = Math.min(Math.max(Math.trunc(position) || 0, 0), entries.length)
      entries.splice(place, 0, ...restored)
      await this.driver.run('DELETE FROM cut_blocks WHERE cut_id = ?', [cutId])
      await this.driver.run('DELETE FROM cuts WHERE id = ?', [cutId])
      await this.rewriteManifest(manifest.id, entries, now)
    })
  }

  /** Empties a cut for good, with every block of it that nothing else names. */
  async deleteCut(cutId: string, now: number): Promise<void> {
    await this.driver.transaction(async () => {
      const entries = await this.cutEntries(cutId)
      await this.driver.run('DELETE FROM cut_blocks WHERE cut_id = ?', [cutId])
      await this.driver.run('DELETE FROM cuts WHERE id = ?', [cutId])
      await this.dropUnreferencedBlocks(entries.map((entry) => entry.block_id))
      await this.touch(now)
    })
  }

  // ---- Passes ----

  /** Records a pass on the revision the active manifest shows; the pass settles the block. */
  recordPass(chapterId: string, blockId: string, { passType, agent, notes, now }: RecordPassOptions): Promise<ManifestSave> {
    return this.driver.transaction(async () => {
      await this.settleBlocks([blockId])
      const manifest = await this.activeManifest(chapterId)
      const revNo = await this.shownRevision(manifest.id, blockId)
      if (revNo === undefined) throw new Error(`recordPass: block ${blockId} not in chapter ${chapterId}'s active manifest`)
      await this.driver.run(
        `INSERT INTO passes (id, block_id, rev_no, pass_type, agent, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)`,
        [crypto.randomUUID(), blockId, revNo, passType, agentText(agent), notes ?? null, now])
      const counter = await this.countSave(manifest, now)
      return { manifestId: manifest.id, counter }
    })
  }

  /** Removes the passes of a type on the shown revision; the revision stays settled. */
  removePass(chapterId: string, blockId: string, { passType, now }: { passType: string, now: number }): Promise<ManifestSave & { everPassed: boolean }> {
    return this.driver.transaction(async () => {
      const manifest = await this.activeManifest(chapterId)
      const revNo = await this.shownRevision(manifest.id, blockId)
      if (revNo === undefined) throw new Error(`removePass: block ${blockId} not in chapter ${chapterId}'s active manifest`)
      await this.driver.run('DELETE FROM passes WHERE block_id = ? AND rev_no = ? AND pass_type = ?', [blockId, revNo, passType])
      const [row] = await this.driver.all<{ remaining: number }>(
        'SELECT COUNT(*) AS remaining FROM passes WHERE block_id = ? AND pass_type = ?', [blockId, passType])
      const counter = await this.countSave(manifest, now)
      return { manifestId: manifest.id, counter, everPassed: (row?.remaining ?? 0) > 0 }
    })
  }

  listPasses(blockId: string): Promise<PassRow[]> {
    return this.driver.all<PassRow>(
      `SELECT id, block_id, rev_no, pass_type, agent, notes, created_at FROM passes WHERE block_id = ?
        ORDER BY created_at DESC`, [blockId])
  }

  async settleAll(now: number): Promise<void> {
    await this.driver.transaction(async () => {
      await this.driver.run('UPDATE revisions SET settled_at = last_edited_at WHERE settled_at IS NULL')
      await this.touch(now)
    })
  }

  // ---- Other manifests of a chapter ----

  async listManifests(chapterId: string): Promise<ManifestRow[]> {
    const rows = await this.driver.all<Omit<ManifestRow, 'is_active'> & { is_active: number }>(
      `SELECT id, chapter_id, name, is_active, save_counter, created_at FROM manifests WHERE chapter_id = ?
        ORDER BY created_at, rowid`, [chapterId])
    return rows.map((row) => ({ ...row, is_active: row.is_active === 1 }))
  }

  /** Copies the active manifest into a new inactive one, settling its blocks so both keep their text. */
  forkManifest(chapterId: string, name: string, now: number): Promise<string> {
    const manifestId = crypto.randomUUID()
    return this.driver.transaction(async () => {
      const active = await this.activeManifest(chapterId)
      const entries = await this.manifestEntries(active.id)
      await this.settleBlocks(entries.map((entry) => entry.block_id))
      await this.driver.run(
        `INSERT INTO manifests (id, chapter_id, name, is_active, save_counter, created_at) VALUES (?, ?, ?, 0, 0, ?)`,
        [manifestId, chapterId, name, now])
      await this.writeEntries(manifestId, entries)
      await this.touch(now)
      return manifestId
    })
  }

  async switchManifest(chapterId: string, manifestId: string, now: number): Promise<void> {
    await this.driver.transaction(async () => {
      const [found] = await this.driver.all('SELECT 1 AS found FROM manifests WHERE id = ? AND chapter_id = ?',
        [manifestId, chapterId])
      if (!found) throw new Error('switchManifest: no such manifest in chapter')
      await this.driver.run('UPDATE manifests SET is_active = (id = ?) WHERE chapter_id = ?', [manifestId, chapterId])
      await this.driver.run('UPDATE chapters SET active_manifest_id = ? WHERE id = ?', [manifestId, chapterId])
      await this.touch(now)
    })
  }

  async renameManifest(manifestId: string, name: string, now: number): Promise<void> {
    await this.driver.run('UPDATE manifests SET name = ? WHERE id = ?', [name, manifestId])
    await this.touch(now)
  }

  /** Deletes an inactive manifest and every block only it named. */
  async deleteManifest(manifestId: string, now: number): Promise<void> {
    await this.driver.transaction(async () => {
      const [manifest] = await this.driver.all<{ is_active: number }>(
        'SELECT is_active FROM manifests WHERE id = ?', [manifestId])
      if (!manifest) throw new Error('deleteManifest: no such manifest')
      if (manifest.is_active === 1) throw new Error('Cannot delete the active manifest')
      const entries = await this.manifestEntries(manifestId)
      await this.driver.run('DELETE FROM manifest_blocks WHERE manifest_id = ?', [manifestId])
      await this.driver.run('DELETE FROM manifests WHERE id = ?', [manifestId])
      await this.dropUnreferencedBlocks(entries.map((entry) => entry.block_id))
      await this.touch(now)
    })
  }

  // ---- Sealing ----

  /**
   * Every revision of the file (history and the cut bin included) with its content replaced by `rewrite`, in one
   * transaction with `alongside` (the rest of the file's sealed data): when protection is switched on or off, all of
   * the text changes its sealing, or none of it does. Nothing else changes, so the heads the page holds stay valid.
   */
  rewriteRevisionContents(rewrite: (content: unknown) => Promise<unknown>, alongside?: () => Promise<void>): Promise<number> {
    return this.driver.transaction(async () => {
      await alongside?.()
      const rows = await this.driver.all<{ block_id: string, rev_no: number, content: string }>(
        'SELECT block_id, rev_no, content FROM revisions ORDER BY block_id, rev_no')
      for (const row of rows) {
        const content = JSON.stringify(await rewrite(JSON.parse(row.content)))
        await this.driver.run('UPDATE revisions SET content = ? WHERE block_id = ? AND rev_no = ?', [content, row.block_id, row.rev_no])
      }
      return rows.length
    })
  }

  // ---- Purges ----

  /** Deletes settled revisions (of the given blocks, or of all) that nothing names, with their passes. */
  sweepUnpinned({ blockIds }: { blockIds?: readonly string[] } = {}): Promise<number> {
    return this.driver.transaction(() => this.sweep(blockIds))
  }

  purgeBlock(blockId: string, now: number): Promise<number> {
    return this.driver.transaction(async () => {
      const count = await this.sweep([blockId])
      await this.touch(now)
      return count
    })
  }

  purgeChapter(chapterId: string, now: number): Promise<number> {
    return this.driver.transaction(async () => {
      const blocks = await this.driver.all<{ block_id: string }>(
        `SELECT DISTINCT block_id FROM manifest_blocks
          WHERE manifest_id IN (SELECT id FROM manifests WHERE chapter_id = ?)`, [chapterId])
      const count = await this.sweep(blocks.map((row) => row.block_id))
      await this.touch(now)
      return count
    })
  }

  /**
   * Keeps only what the active manifests show: empties the cut bin, deletes inactive manifests and every
   * revision nothing names. Returns how many revisions went. The file is compacted after the commit.
   */
  async purgeStory(now: number): Promise<number> {
    const count = await this.driver.transaction(async () => {
      const [before] = await this.driver.all<{ revisions: number }>('SELECT COUNT(*) AS revisions FROM revisions')
      const orphans = await this.driver.all<{ block_id: string }>(
        `SELECT block_id FROM cut_blocks
          UNION SELECT block_id FROM manifest_blocks WHERE manifest_id IN (SELECT id FROM manifests WHERE is_active = 0)`)
      await this.driver.run('DELETE FROM cut_blocks')
      await this.driver.run('DELETE FROM cuts')
      await this.driver.run('DELETE FROM manifest_blocks WHERE manifest_id IN (SELECT id FROM manifests WHERE is_active = 0)')
      await this.driver.run('DELETE FROM manifests WHERE is_active = 0')
      // Blocks that only the bin or an inactive manifest named go whole, unsettled revisions included.
      await this.dropUnreferencedBlocks(orphans.map((row) => row.block_id))
      await this.sweep(undefined)
      await this.touch(now)
      const [after] = await this.driver.all<{ revisions: number }>('SELECT COUNT(*) AS revisions FROM revisions')
      return (before?.revisions ?? 0) - (after?.revisions ?? 0)
    })
    await this.driver.vacuum()
    return count
  }

  // ---- Steps ----

  private async touch(now: number): Promise<void> {
    await this.driver.run('UPDATE story SET updated_at = ? WHERE id = 1', [now])
  }

  private async storyPhase(): Promise<StoryStatus> {
    const [row] = await this.driver.all<{ phase: string }>('SELECT phase FROM story WHERE id = 1')
    if (!row) throw new Error('Story not found')
    return normalizeStatus(row.phase)
  }

  private async liveChapterCount(): Promise<number> {
    const [row] = await this.driver.all<{ count: number }>('SELECT COUNT(*) AS count FROM chapters WHERE deleted_at IS NULL')
    if (!row) throw new Error('Count query failed')
    return row.count
  }

  private async livePosition(chapterId: string): Promise<number> {
    const [row] = await this.driver.all<{ position: number }>(
      'SELECT position FROM chapters WHERE id = ? AND deleted_at IS NULL', [chapterId])
    if (!row) throw new Error('Chapter not found')
    return row.position
  }

  private async closeGapAfter(position: number): Promise<void> {
    await this.driver.run('UPDATE chapters SET position = position - 1 WHERE deleted_at IS NULL AND position > ?', [position])
  }

  private async chapterTitle(chapterId: string): Promise<string> {
    const [row] = await this.driver.all<{ title: string }>('SELECT title FROM chapters WHERE id = ?', [chapterId])
    if (!row) throw new Error(`Chapter not found: ${chapterId}`)
    return row.title
  }

  private async shownRevision(manifestId: string, blockId: string): Promise<number | undefined> {
    const [row] = await this.driver.all<{ rev_no: number }>(
      'SELECT rev_no FROM manifest_blocks WHERE manifest_id = ? AND block_id = ?', [manifestId, blockId])
    return row?.rev_no
  }

  private async countSave(manifest: ManifestHead, now: number): Promise<number> {
    const counter = manifest.save_counter + 1
    await this.driver.run('UPDATE manifests SET save_counter = ? WHERE id = ?', [counter, manifest.id])
    await this.touch(now)
    return counter
  }

  private async cutEntries(cutId: string): Promise<ManifestEntry[]> {
    const [cut] = await this.driver.all('SELECT 1 AS found FROM cuts WHERE id = ?', [cutId])
    if (!cut) throw new Error(`Cut not found: ${cutId}`)
    return this.driver.all<ManifestEntry>(
      'SELECT block_id, rev_no FROM cut_blocks WHERE cut_id = ? ORDER BY position', [cutId])
  }

  private async blocksHeldElsewhere(manifestId: string, blockIds: readonly string[]): Promise<string[]> {
    const rows = await this.driver.all<{ id: string }>(
      `SELECT DISTINCT value AS id FROM json_each(?)
        WHERE EXISTS (SELECT 1 FROM blocks WHERE id = value)
          AND NOT EXISTS (SELECT 1 FROM manifest_blocks WHERE manifest_id = ? AND block_id = value)`,
      [idList(blockIds), manifestId])
    return rows.map((row) => row.id)
  }

  /**
   * A manifest's entries in position order. They travel as one JSON text rather than one row object each:
   * a long chapter's entries cross the host bridge several times faster that way.
   */
  private async positionedEntries(manifestId: string): Promise<PositionedEntry[]> {
    const [row] = await this.driver.all<{ entries: string }>(
      `SELECT json_group_array(json_array(position, block_id, rev_no)) AS entries FROM manifest_blocks
        WHERE manifest_id = ?`, [manifestId])
    const entries = JSON.parse(row?.entries ?? '[]') as [number, string, number][]
    return entries.map(([position, block_id, rev_no]) => ({ position, block_id, rev_no })).sort((a, b) => a.position - b.position)
  }

  /**
   * Makes the manifest hold `next` at positions 0, 1, 2 …, writing only what differs from `stored`: entries
   * before the first block that changed place get their new revision where it changed, and everything from
   * that place on is rewritten. Most saves change text only, or add text at the end of the chapter.
   */
  private async updateEntries(manifestId: string, stored: readonly PositionedEntry[], next: readonly ManifestEntry[]): Promise<void> {
    let firstMoved = 0
    while (firstMoved < Math.min(stored.length, next.length) && stored[firstMoved]!.block_id === next[firstMoved]!.block_id) {
      firstMoved++
    }
    for (let position = 0; position < firstMoved; position++) {
      if (next[position]!.rev_no === stored[position]!.rev_no) continue
      await this.driver.run('UPDATE manifest_blocks SET rev_no = ? WHERE manifest_id = ? AND position = ?',
        [next[position]!.rev_no, manifestId, position])
    }
    if (firstMoved === stored.length && firstMoved === next.length) return
    await this.driver.run('DELETE FROM manifest_blocks WHERE manifest_id = ? AND position >= ?', [manifestId, firstMoved])
    await this.insertEntries(manifestId, next.slice(firstMoved), firstMoved)
  }

  /** Replaces a manifest's entries with the given ones at positions 0, 1, 2 …. */
  private async writeEntries(manifestId: string, entries: readonly ManifestEntry[]): Promise<void> {
    await this.driver.run('DELETE FROM manifest_blocks WHERE manifest_id = ?', [manifestId])
    await this.insertEntries(manifestId, entries, 0)
  }

  /** Inserts entries at positions from `first` on, in one statement. */
  private async insertEntries(manifestId: string, entries: readonly ManifestEntry[], first: number): Promise<void> {
    if (entries.length === 0) return
    await this.driver.run(
      `INSERT INTO manifest_blocks (manifest_id, position, block_id, rev_no)
        SELECT ?, ? + position, block_id, rev_no FROM (${ENTRIES})`, [manifestId, first, entryList(entries)])
  }

  private async settleBlocks(blockIds: readonly string[]): Promise<void> {
    if (blockIds.length === 0) return
    await this.driver.run(
      `UPDATE revisions SET settled_at = last_edited_at WHERE settled_at IS NULL AND block_id IN (${IDS})`,
      [idList(blockIds)])
  }

  private async entriesWithSubstance(entries: readonly ManifestEntry[]): Promise<ManifestEntry[]> {
    return this.driver.all<ManifestEntry>(
      `SELECT e.block_id, e.rev_no FROM (${ENTRIES}) AS e
        WHERE EXISTS (SELECT 1 FROM revisions r
            WHERE r.block_id = e.block_id AND r.rev_no <> e.rev_no AND r.settled_at IS NOT NULL)
          OR EXISTS (SELECT 1 FROM passes p WHERE p.block_id = e.block_id)`, [entryList(entries)])
  }

  private async insertCut(entries: readonly ManifestEntry[], options: CutOptions): Promise<string> {
    const cutId = crypto.randomUUID()
    await this.settleBlocks(entries.map((entry) => entry.block_id))
    await this.driver.run(
      `INSERT INTO cuts (id, source_chapter_id, source_title, source_manifest_name, position, prev_block_id,
        next_block_id, note, cut_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      [cutId, options.chapterId, options.chapterTitle, options.manifestName, options.position, options.prevBlockId,
        options.nextBlockId, options.note === null || options.note === undefined ? null : JSON.stringify(options.note),
        options.now])
    await this.driver.run(
      `INSERT INTO cut_blocks (cut_id, position, block_id, rev_no) SELECT ?, position, block_id, rev_no FROM (${ENTRIES})`,
      [cutId, entryList(entries)])
    return cutId
  }

  /**
   * Runs of removed entries with substance become cuts; returns the blocks of the other runs, which the
   * caller drops once the manifest no longer names them.
   */
  private async cutRemovedRuns(
    removed: readonly PositionedEntry[], stored: readonly PositionedEntry[],
    source: { chapterId: string, chapterTitle: string, manifestName: string, now: number },
  ): Promise<string[]> {
    if (removed.length === 0) return []
    const substantial = new Set((await this.entriesWithSubstance(removed)).map((entry) => entry.block_id))
    const forgotten: string[] = []
    for (const run of consecutiveRuns(removed)) {
      if (run.some((entry) => substantial.has(entry.block_id))) {
        await this.insertCut(run, { ...source, ...neighbours(run, stored), note: null })
      } else {
        forgotten.push(...run.map((entry) => entry.block_id))
      }
    }
    return forgotten
  }

  /** Children before parents: passes, revisions, then the block rows, for blocks nothing names any longer. */
  private async dropUnreferencedBlocks(blockIds: readonly string[]): Promise<void> {
    if (blockIds.length === 0) return
    const rows = await this.driver.all<{ id: string }>(
      `SELECT DISTINCT value AS id FROM json_each(?)
        WHERE NOT EXISTS (SELECT 1 FROM manifest_blocks WHERE block_id = value)
          AND NOT EXISTS (SELECT 1 FROM cut_blocks WHERE block_id = value)`, [idList(blockIds)])
    if (rows.length === 0) return
    const unreferenced = idList(rows.map((row) => row.id))
    await this.driver.run(`DELETE FROM passes WHERE block_id IN (${IDS})`, [unreferenced])
    await this.driver.run(`DELETE FROM revisions WHERE block_id IN (${IDS})`, [unreferenced])
    await this.driver.run(`DELETE FROM blocks WHERE id IN (${IDS})`, [unreferenced])
  }

  /** Deletes unnamed settled revisions and their passes; `undefined` means every block. */
  private async sweep(blockIds: readonly string[] | undefined): Promise<number> {
    const unnamed = `settled_at IS NOT NULL
      AND NOT EXISTS (SELECT 1 FROM manifest_blocks m WHERE m.block_id = r.block_id AND m.rev_no = r.rev_no)
      AND NOT EXISTS (SELECT 1 FROM cut_blocks c WHERE c.block_id = r.block_id AND c.rev_no = r.rev_no)
      AND (? IS NULL OR r.block_id IN (${IDS}))`
    const scope = blockIds === undefined ? null : idList(blockIds)
    const [row] = await this.driver.all<{ count: number }>(
      `SELECT COUNT(*) AS count FROM revisions r WHERE ${unnamed}`, [scope, scope ?? '[]'])
    await this.driver.run(
      `DELETE FROM passes WHERE EXISTS (SELECT 1 FROM revisions r
        WHERE r.block_id = passes.block_id AND r.rev_no = passes.rev_no AND ${unnamed})`, [scope, scope ?? '[]'])
    await this.driver.run(
      `DELETE FROM revisions WHERE rowid IN (SELECT r.rowid FROM revisions r WHERE ${unnamed})`, [scope, scope ?? '[]'])
    return row?.count ?? 0
  }
}

function checkEditShape(edit: EditInput): void {
  const seen = new Set<string>()
  for (const id of edit.order) {
    if (seen.has(id)) throw new Error(`applyEdit: block ${id} appears twice in order`)
    seen.add(id)
  }
  if (edit.changed.some((change) => !seen.has(change.blockId))) {
    throw new Error('applyEdit: changed block missing from order')
  }
  const changed = new Set<string>()
  for (const { blockId } of edit.changed) {
    if (changed.has(blockId)) throw new Error(`applyEdit: block ${blockId} appears twice in changed`)
    changed.add(blockId)
  }
}

/** Splits entries (in position order) into runs of consecutive positions. */
function consecutiveRuns<T extends PositionedEntry>(entries: readonly T[]): T[][] {
  const runs: T[][] = []
  for (const entry of entries) {
    const run = runs.at(-1)
    if (run && run.at(-1)!.position + 1 === entry.position) run.push(entry)
    else runs.push([entry])
  }
  return runs
}

/** Where a run sat: its first position and the blocks just before and after it. */
function neighbours(run: readonly PositionedEntry[], stored: readonly PositionedEntry[]) {
  const first = run[0]!.position
  const last = run.at(-1)!.position
  return {
    position: first,
    prevBlockId: stored.find((entry) => entry.position === first - 1)?.block_id ?? null,
    nextBlockId: stored.find((entry) => entry.position === last + 1)?.block_id ?? null,
  }
}
