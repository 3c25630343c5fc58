// The one face callers see of a story file: the story row, chapters, their manifests (named block orders),
// block revisions, the cut bin and proofreading passes. Each concern lives in its own module; this class binds
// them to one driver, so the same rules serve story files on the desktop, guest stories in a browser and the
// in-memory stores of account stories.

import type { StoryStatus } from '@library/model/statuses'
import type { SegmentKind } from '@library/model/segments'
import type { StoryDbDriver } from './driver'
import * as blocks from './blocks'
import * as reads from './chapter-reads'
import * as edits from './chapter-edits'
import * as chapters from './chapters'
import * as cuts from './cuts'
import * as manifests from './manifests'
import * as passes from './passes'
import * as purges from './purges'
import * as storyRow from './story-row'
import { SavedOrders } from './saved-orders'
import { checkStoryFile, createStoryFile } from './story-file'
import type { ManifestEntry } from './sql-lists'

export type { ManifestEntry } from './sql-lists'
export type { BlockChange } from './blocks'
export type { StoryRow, StoryPatch } from './story-row'
export type { ChapterRow, BinnedChapterRow } from './chapters'
export type { ManifestHead, ManifestRow } from './manifests'
export type { ChapterDocBlock, ChapterDocument, ChapterSummaryRow } from './chapter-reads'
export { BLOCK_ID_TAKEN, BlockIdTakenError, type EditInput, type EditResult } from './chapter-edits'
export type { CutOptions, CutRecord } from './cuts'
export type { RecordPassOptions, ManifestSave, PassRow } from './passes'

export interface RepositoryOptions {
  /** How long after its last change a block revision may still be edited in place. */
  sessionWindowMs?: number
}

const DEFAULT_SESSION_WINDOW_MS = 90 * 60 * 1000

export class StoryRepository {
  private readonly sessionWindowMs: number
  private readonly savedOrders = new SavedOrders()

  private constructor(private readonly driver: StoryDbDriver, options: RepositoryOptions = {}) {
    this.sessionWindowMs = options.sessionWindowMs ?? DEFAULT_SESSION_WINDOW_MS
  }

  /** Makes a new story file: schema, identity rows and the story row, all or nothing. */
  static async create(driver: StoryDbDriver, story: { title: string, now: number }): Promise<StoryRepository> {
    await createStoryFile(driver, story)
    return new StoryRepository(driver)
  }

  /** Opens an existing story file; refuses foreign files and newer versions before changing anything. */
  static async open(driver: StoryDbDriver, options?: RepositoryOptions): Promise<StoryRepository> {
    await checkStoryFile(driver)
    return new StoryRepository(driver, options)
  }

  // ---- The story row ----

  getStory() { return storyRow.getStory(this.driver) }
  updateStory(patch: storyRow.StoryPatch, now: number) { return storyRow.updateStory(this.driver, patch, now) }

  // ---- Chapters ----

  listChapters() { return chapters.listChapters(this.driver) }
  listDeletedChapters() { return chapters.listDeletedChapters(this.driver) }
  addChapter(chapter: { kind: SegmentKind, title: string, position?: number, now: number }) {
    return chapters.addChapter(this.driver, chapter)
  }
  renameChapter(chapterId: string, title: string, now: number) { return chapters.renameChapter(this.driver, chapterId, title, now) }
  moveChapter(chapterId: string, target: number, now: number) { return chapters.moveChapter(this.driver, chapterId, target, now) }
  softDeleteChapter(chapterId: string, now: number) { return chapters.softDeleteChapter(this.driver, chapterId, now) }
  restoreChapter(chapterId: string, now: number) { return chapters.restoreChapter(this.driver, chapterId, now) }
  deleteChapter(chapterId: string, now: number) { return purges.deleteChapter(this.driver, chapterId, now) }
  saveChapterPlan(chapterId: string, plan: string | null, now: number) {
    return chapters.saveChapterPlan(this.driver, chapterId, plan, now)
  }
  getChapterPlan(chapterId: string) { return chapters.getChapterPlan(this.driver, chapterId) }
  storyWithChapters(passType: string) { return reads.storyWithChapters(this.driver, passType) }

  // ---- Chapter reads ----

  activeManifest(chapterId: string) { return manifests.activeManifest(this.driver, chapterId) }
  manifestEntries(manifestId: string) { return manifests.manifestEntries(this.driver, manifestId) }
  getChapterDoc(chapterId: string) { return reads.getChapterDoc(this.driver, chapterId, this.savedOrders) }
  chapterWordCount(chapterId: string) { return reads.chapterWordCount(this.driver, chapterId) }
  async chapterProgress(chapterId: string, passType: string): Promise<{ done: number, total: number }> {
    const { proofed, total } = await reads.chapterProofCounts(this.driver, chapterId, passType)
    return { done: proofed, total }
  }
  chapterProofCounts(chapterId: string, passType: string) { return reads.chapterProofCounts(this.driver, chapterId, passType) }
  foreignBlockIds(chapterId: string, blockIds: readonly string[]) { return reads.foreignBlockIds(this.driver, chapterId, blockIds) }

  // ---- Chapter edits and their steps ----

  applyEdit(chapterId: string, edit: edits.EditInput) { return edits.applyEdit(this.driver, chapterId, edit, this.sessionWindowMs, this.savedOrders) }
  insertBlock(change: blocks.BlockChange, phase: StoryStatus, now: number) { return blocks.insertBlock(this.driver, change, phase, now) }
  reviseBlock(change: blocks.BlockChange, revNo: number, manifestId: string, phase: StoryStatus, now: number) {
    return blocks.reviseBlock(this.driver, change, revNo, manifestId, phase, now, this.sessionWindowMs)
  }
  isPinnedElsewhere(blockId: string, revNo: number, manifestId: string) {
    return blocks.isPinnedElsewhere(this.driver, blockId, revNo, manifestId)
  }
  /** A block entry has substance when the block has another settled revision or any pass. */
  async blockHasSubstance(blockId: string, revNo: number): Promise<boolean> {
    return (await blocks.entriesWithSubstance(this.driver, [{ block_id: blockId, rev_no: revNo }])).length > 0
  }
  createCut(entries: readonly ManifestEntry[], options: cuts.CutOptions) { return cuts.insertCut(this.driver, entries, options) }
  dropBlockIfUnreferenced(blockId: string) { return blocks.dropUnreferencedBlocks(this.driver, [blockId]) }
  rewriteManifest(manifestId: string, entries: readonly ManifestEntry[], now: number) {
    return manifests.rewriteManifest(this.driver, manifestId, entries, now)
  }
  settleBlock(blockId: string) { return blocks.settleBlocks(this.driver, [blockId]) }

  // ---- The cut bin ----

  listCuts() { return cuts.listCuts(this.driver) }
  cutBlocks(chapterId: string, blockIds: readonly string[], options: { note: unknown, now: number }) {
    return cuts.cutBlocks(this.driver, chapterId, blockIds, options)
  }
  restoreCut(cutId: string, chapterId: string, position: number, now: number) {
    return cuts.restoreCut(this.driver, cutId, chapterId, position, now)
  }
  deleteCut(cutId: string, now: number) { return cuts.deleteCut(this.driver, cutId, now) }

  // ---- Passes ----

  recordPass(chapterId: string, blockId: string, options: passes.RecordPassOptions) {
    return passes.recordPass(this.driver, chapterId, blockId, options)
  }
  removePass(chapterId: string, blockId: string, options: { passType: string, now: number }) {
    return passes.removePass(this.driver, chapterId, blockId, options)
  }
  listPasses(blockId: string) { return passes.listPasses(this.driver, blockId) }
  settleAll(now: number) { return passes.settleAll(this.driver, now) }

  // ---- Other manifests of a chapter ----

  listManifests(chapterId: string) { return manifests.listManifests(this.driver, chapterId) }
  forkManifest(chapterId: string, name: string, now: number) { return manifests.forkManifest(this.driver, chapterId, name, now) }
  switchManifest(chapterId: string, manifestId: string, now: number) {
    return manifests.switchManifest(this.driver, chapterId, manifestId, now)
  }
  renameManifest(manifestId: string, name: string, now: number) { return manifests.renameManifest(this.driver, manifestId, name, now) }
  deleteManifest(manifestId: string, now: number) { return manifests.deleteManifest(this.driver, manifestId, now) }

  // ---- Sealing and purges ----

  rewriteRevisionContents(rewrite: (content: unknown) => Promise<unknown>, alongside?: () => Promise<void>) {
    return blocks.rewriteRevisionContents(this.driver, rewrite, alongside)
  }
  sweepUnpinned(options: { blockIds?: readonly string[] } = {}) { return purges.sweepUnpinned(this.driver, options) }
  purgeBlock(blockId: string, now: number) { return purges.purgeBlock(this.driver, blockId, now) }
  purgeChapter(chapterId: string, now: number) { return purges.purgeChapter(this.driver, chapterId, now) }
  purgeStory(now: number) { return purges.purgeStory(this.driver, now) }
}
