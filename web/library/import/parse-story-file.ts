// Story files and JSON story bundles read into a validated bundle, ready for the story services.

import { parseBundle, type StoryBundle } from '@library/model'
import { readWoldFile } from '../services/wold-file'
import { fileExtension } from './import-kinds'

export const NOT_A_WOLD = "That file isn't a valid .wold story"
export const NOT_TEXT = "That file isn't valid text \u2014 expected a story export (.wold/.json)"
export const NOT_JSON = "That file isn't valid JSON \u2014 expected a story export (.json)"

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
  const bundle = fileExtension(name) === 'wold' ? await readStoryFile(bytes) : readJson(bytes)
  parseBundle(bundle)
  return bundle as StoryBundle
}
