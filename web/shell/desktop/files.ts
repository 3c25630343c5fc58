// The shell's path and scoped file services on the desktop. Relative paths start at the application-data
// folder; the shell refuses anything outside its "wolds", "drafts" and "local" folders.
import { invoke } from '../ipc'

/** Every path but the results of `appDataDir` and `join` is relative to the application-data folder. */
export interface DesktopFiles {
  appDataDir(): Promise<string>
  join(...parts: string[]): Promise<string>
  mkdir(path: string, options: { recursive: boolean }): Promise<void>
  exists(path: string): Promise<boolean>
  readTextFile(path: string): Promise<string>
  writeTextFile(path: string, text: string): Promise<void>
  /** Entry names of a folder. */
  readDir(path: string): Promise<string[]>
  remove(path: string): Promise<void>
}

/** One entry of a folder as the shell lists it; links are reported, never followed. */
export interface DirEntry {
  name: string
  isDirectory: boolean
  isFile: boolean
  isSymlink: boolean
}

export const desktopFileService: DesktopFiles = {
  appDataDir: () => invoke<string>('path|resolve_directory', { directory: 'AppData' }),
  join: (...paths) => invoke<string>('path|join', { paths }),
  mkdir: async (path, { recursive }) => {
    await invoke('fs|mkdir', { path, recursive })
  },
  exists: (path) => invoke<boolean>('fs|exists', { path }),
  readTextFile: (path) => invoke<string>('fs|read_text_file', { path }),
  /** The shell replaces the file whole or leaves the old one. */
  writeTextFile: async (path, contents) => {
    await invoke('fs|write_text_file', { path, contents })
  },
  readDir: async (path) => (await invoke<DirEntry[]>('fs|read_dir', { path })).map((entry) => entry.name),
  remove: async (path) => {
    await invoke('fs|remove', { path })
  },
}
