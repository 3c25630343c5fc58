// Story files (.wold) made from and read into story bundles, entirely in memory.

import type { StoryBundle } from '@library/model'
import { SqlJsDriver } from '../storage/sql-js-driver'
import { loadSqlJs } from '../storage/sql-js-loader'
import { StoryRepository, type StoryPatch } from '../storage/story-repository'
import { bundleFromStory, bundleStoryPatch, writeBundleContent } from './portable'

/** The bytes of a new story file holding the bundle; the bundle is taken as it is. */
export async function composeWold(bundle: StoryBundle, now: number = Date.now()): Promise<Uint8Array> {
  const database = new (await loadSqlJs()).Database()
  try {
    const driver = new SqlJsDriver(database)
    const store = await StoryRepository.create(driver, { title: bundle.story.title, now })
    const patch: StoryPatch = bundleStoryPatch(bundle.story)
    // An absent encryption stays SQL NULL.
    if (bundle.encryption !== undefined) patch.encryption = bundle.encryption
    await store.updateStory(patch, now)
    await writeBundleContent(driver, bundle.chapters, bundle.story_pack)
    return database.export()
  } finally {
    database.close()
  }
}

/**
 * Reading a story file looks up each chapter's manifests and each block's passes, which the stored schema does
 * not index: without these, reading cost grew with the square of the chapter count. The copy read here is
 * thrown away afterwards, so the file itself never changes. Only a speed aid: a failure is left to the reads.
 */
function indexForReading(driver: SqlJsDriver): void {
  try {
    driver.database.run('CREATE INDEX IF NOT EXISTS reading_manifests_by_chapter ON manifests (chapter_id)')
    driver.database.run('CREATE INDEX IF NOT EXISTS reading_passes_by_block ON passes (block_id)')
  } catch {
    // The reads below report what is wrong with the file.
  }
}

/** A story file's bytes as a bundle; files that are not story files, or are newer, are refused. */
export async function readWoldFile(bytes: Uint8Array, now: number = Date.now()): Promise<StoryBundle> {
  const database = new (await loadSqlJs()).Database(bytes)
  try {
    const driver = new SqlJsDriver(database)
    const store = await StoryRepository.open(driver)
    indexForReading(driver)
    return await bundleFromStory(store, driver, now)
  } finally {
    database.close()
  }
}
