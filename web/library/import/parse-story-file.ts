// Story files and JSON story bundles read into a validated bundle, ready for the story services.

import { parseBundle, type StoryBundle } from '@library/model'
import { readWoldFile } from '../services/wold-file'
import { fileExtension } from './import-kinds'

export const NOT_A_WOLD = "That file isn't a valid .wold story"
export const NOT_TEXT = "That file isn't valid text \u2014 expected a story export (.wold/.json)"
export const NOT_JSON = "That file isn't valid JSON \u2014 expected a story export (.json)"

/**
 * A file is refused by its size before it is read: reading and parsing a huge one whole freezes or crashes the
 * page. A 150,000-word novel revised over 300 writing sessions exports as 5.0 MB (.wold) and 4.7 MB (JSON), one
 * revised over 3,000 sessions as about 28 MB, so this limit leaves a dozen times the first and twice the second.
 */
export const MAX_STORY_FILE_BYTES = 64 * 1024 * 1024
const mb = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(1)} MB`
export const storyFileTooLargeText = (bytes: number) =>
  `That story file is ${mb(bytes)}; story files up to ${mb(MAX_STORY_FILE_BYTES)} can be imported`

function checkSize(bytes: number): void {
  if (bytes > MAX_STORY_FILE_BYTES) throw new Error(storyFileTooLargeText(bytes))
}

async function readStoryFile(bytes: Uint8Array): Promise<StoryBundle> {
  try {
    return await readWoldFile(bytes)
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : NOT_A_WOLD
    throw new Error(message, { cause: error })
  }
}

function readJson(bytes: Uint8Array): unknown {
  let text: string
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes)
  } catch (error) {
    throw new Error(NOT_TEXT, { cause: error })
  }
  try {
    return JSON.parse(text)
  } catch (error) {
    throw new Error(NOT_JSON, { cause: error })
  }
}

/**
 * The bundle in a story file (".wold") or a JSON export, refused with one sentence when it is not one. The bundle
 * handed on is the one read, not `parseBundle`'s cleaned copy: the story services clean it again as they store it.
 */
export async function parseStoryFile(name: string, bytes: Uint8Array): Promise<StoryBundle> {
  checkSize(bytes.byteLength)
  const bundle = fileExtension(name) === 'wold' ? await readStoryFile(bytes) : readJson(bytes)
  parseBundle(bundle)
  return bundle as StoryBundle
}

/** A chosen file's bundle. A file over the size limit is refused by its size alone, before a byte of it is read. */
export async function parseChosenStoryFile(file: Pick<File, 'name' | 'size' | 'arrayBuffer'>): Promise<StoryBundle> {
  checkSize(file.size)
  return parseStoryFile(file.name, new Uint8Array(await file.arrayBuffer()))
}
