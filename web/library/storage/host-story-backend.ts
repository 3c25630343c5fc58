// Guest stories on the desktop: one story file per story in the "wolds" folder of the application-data
// folder, opened and queried through the host's story-database commands.

import type { DesktopFiles } from '@shell/desktop/files'
import type { OpenStoryDb, StoryBackend } from './backend'
import { listInOrder, orderIds } from './backend'
import { HostDbDriver, type HostInvoke } from './host-db-driver'

export type { DesktopFiles }

const FOLDER = 'wolds'
const ORDER_FILE = `${FOLDER}/order.json`
const EXTENSION = '.wold'

/** A story id names exactly one file in the folder: never empty, never a path of its own. */
export function isStoryFileId(id: string): boolean {
  return id !== '' && id !== '.' && id !== '..' && !id.includes('/') && !id.includes('\\')
}

function checkedId(id: string): string {
  if (!isStoryFileId(id)) throw new Error(`Invalid story id "${id}": it must be a single file name`)
  return id
}

/** One backend per page life: its first open of each file starts a fresh host connection. */
export class HostStoryBackend implements StoryBackend {
  // The host keeps connections across a page reload, possibly inside a transaction an earlier page began
  // and never ended; the first open in this page closes such a connection so new writes are never swallowed.
  private readonly openedThisPage = new Set<string>()

  constructor(private readonly invoke: HostInvoke, private readonly files: DesktopFiles) {}

  /** Opens (and creates when missing) the story's file. */
  async open(id: string): Promise<OpenStoryDb> {
    return this.openHostDb(checkedId(id) + EXTENSION)
  }

  /** Whether the story's file exists, for callers that must not create one by opening it. */
  async exists(id: string): Promise<boolean> {
    return this.files.exists(`${FOLDER}/${checkedId(id)}${EXTENSION}`)
  }

  async commit(id: string): Promise<void> {
    checkedId(id)
    const order = await this.readOrder()
    if (!order.includes(id)) await this.writeOrder([...order, id])
  }

  /** Stray files are listed after the ordered ones; "order.json" itself is left as it is. */
  async list(): Promise<string[]> {
    await this.files.mkdir(FOLDER, { recursive: true })
    const stored = (await this.files.readDir(FOLDER))
      .filter((name) => name.endsWith(EXTENSION))
      .map((name) => name.slice(0, -EXTENSION.length))
      .filter(isStoryFileId)
    return listInOrder(await this.readOrder(), stored)
  }

  async remove(id: string): Promise<void> {
    const file = `${FOLDER}/${checkedId(id)}${EXTENSION}`
    if (await this.files.exists(file)) await this.files.remove(file)
    await this.writeOrder((await this.readOrder()).filter((other) => other !== id))
  }

  /** The host keys its connections by this exact absolute path. */
  async openHostDb(fileName: string): Promise<OpenStoryDb> {
    await this.files.mkdir(FOLDER, { recursive: true })
    const path = await this.files.join(await this.files.appDataDir(), FOLDER, fileName)
    if (!this.openedThisPage.has(path)) {
      await this.invoke('wold_db_close', { path })
      this.openedThisPage.add(path)
    }
    await this.invoke('wold_db_open', { path })
    return {
      driver: new HostDbDriver(this.invoke, path),
      close: async () => { await this.invoke('wold_db_close', { path }) },
    }
  }

  /** A missing order, or one that does not parse, counts as empty. */
  private async readOrder(): Promise<string[]> {
    if (!(await this.files.exists(ORDER_FILE))) return []
    const text = await this.files.readTextFile(ORDER_FILE)
    try {
      return orderIds((JSON.parse(text) as { ids?: unknown } | null)?.ids)
    } catch {
      return []
    }
  }

  private async writeOrder(ids: string[]): Promise<void> {
    await this.files.mkdir(FOLDER, { recursive: true })
    await this.files.writeTextFile(ORDER_FILE, JSON.stringify({ ids }))
  }
}
