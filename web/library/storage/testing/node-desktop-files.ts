// The shell's path and scoped file services over a real folder, for tests that drive the real host commands.

import { mkdir, readFile, readdir, rm, stat, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import type { DesktopFiles } from '../host-story-backend'

export function nodeDesktopFiles(appDataDir: string): DesktopFiles {
  const inside = (path: string) => join(appDataDir, path)
  return {
    appDataDir: async () => appDataDir,
    join: async (...parts) => join(...parts),
    mkdir: async (path, options) => { await mkdir(inside(path), options) },
    exists: async (path) => stat(inside(path)).then(() => true, () => false),
    readTextFile: (path) => readFile(inside(path), 'utf8'),
    writeTextFile: (path, text) => writeFile(inside(path), text),
    readDir: (path) => readdir(inside(path)),
    remove: (path) => rm(inside(path)),
  }
}
