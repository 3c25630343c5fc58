// Test access to the host's real story-database commands through the bridge executable the host build
// makes: JSON lines in ({"id", "cmd", "args"}), one JSON line out per request ({"id", "ok"} or {"id", "error"}).

import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process'
import { existsSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { createInterface } from 'node:readline'
import type { HostInvoke } from '../host-db-driver'

const repoRoot = fileURLToPath(new URL('../../../../', import.meta.url))

/** The bridge CI builds, or the one named by INKWOLD_DB_BRIDGE; the host developer's build as a fallback. */
export function bridgeExecutable(): string {
  const candidates = process.env.INKWOLD_DB_BRIDGE
    ? [process.env.INKWOLD_DB_BRIDGE]
    : [`${repoRoot}build/host-test/wold_db_bridge`, `${repoRoot}build/host-db/wold_db_bridge`]
  const found = candidates.find((path) => existsSync(path))
  if (!found) {
    throw new Error(`The story-database bridge is missing (looked for ${candidates.join(', ')}). `
      + 'Build the host first (scripts/build-host test) or set INKWOLD_DB_BRIDGE.')
  }
  return found
}

export interface WoldDbBridge {
  invoke: HostInvoke
  stop(): Promise<void>
}

/** Starts a bridge whose path guard accepts `<storyFolder>/<name>.wold`. */
export function startBridge(storyFolder: string): WoldDbBridge {
  const child: ChildProcessWithoutNullStreams = spawn(bridgeExecutable(), [storyFolder], { stdio: 'pipe' })
  const pending = new Map<number, { resolve(value: unknown): void, reject(reason: unknown): void }>()
  let nextId = 1
  let stderr = ''
  child.stderr.on('data', (chunk) => { stderr += String(chunk) })
  createInterface({ input: child.stdout }).on('line', (line) => {
    const answer = JSON.parse(line) as { id: number, ok?: unknown, error?: string }
    const waiter = pending.get(answer.id)
    pending.delete(answer.id)
    if (answer.error !== undefined) waiter?.reject(answer.error)
    else waiter?.resolve(answer.ok)
  })
  child.on('exit', (code) => {
    for (const waiter of pending.values()) waiter.reject(`wold_db_bridge exited (${code}): ${stderr}`)
    pending.clear()
  })
  return {
    invoke: (cmd, args) => new Promise((resolve, reject) => {
      const id = nextId++
      pending.set(id, { resolve, reject })
      child.stdin.write(JSON.stringify({ id, cmd, args }) + '\n')
    }),
    stop: () => new Promise<void>((resolve) => {
      if (child.exitCode !== null) return resolve()
      child.once('exit', () => resolve())
      child.stdin.end()
      child.kill()
    }),
  }
}
