// Story files on the desktop: every statement is one host command on the host's connection for the file.

import { SerialQueue } from '@shell/serial-queue'
import { bindable, type Row, type SqlParam, type StoryDbDriver } from './driver'

/** Calls a named host command; rejects with the host's plain error string. */
export type HostInvoke = (command: string, args: Record<string, unknown>) => Promise<unknown>

/**
 * One serial queue per file keeps a transaction's statements together: outside a transaction each statement
 * waits for everything queued before it; inside one, the transaction's own statements run at once (the caller
 * must not use the driver from outside while its transaction runs).
 */
export class HostDbDriver implements StoryDbDriver {
  private readonly lane = new SerialQueue()
  private inTransaction = false

  constructor(private readonly invoke: HostInvoke, readonly path: string) {}

  run(sql: string, params: readonly SqlParam[] = []): Promise<number> {
    return this.now(() => this.execute(sql, params))
  }

  all<T extends object = Row>(sql: string, params: readonly SqlParam[] = []): Promise<T[]> {
    return this.now(async () => await this.invoke('wold_db_query', { path: this.path, sql, params: bindable(params) }) as T[])
  }

  transaction<T>(fn: () => Promise<T>): Promise<T> {
    return this.queue(async () => {
      this.inTransaction = true
      try {
        let result: T
        try {
          await this.execute('BEGIN')
          result = await fn()
          await this.execute('COMMIT')
        } catch (failure) {
          // When the ROLLBACK fails too, its error is the one the caller sees.
          await this.execute('ROLLBACK')
          throw failure
        }
        return result
      } finally {
        this.inTransaction = false
      }
    })
  }

  async vacuum(): Promise<void> {
    await this.now(() => this.execute('VACUUM'))
  }

  /** The host answers the connection's count of rows changed by its last INSERT, UPDATE or DELETE. */
  private async execute(sql: string, params: readonly SqlParam[] = []): Promise<number> {
    return await this.invoke('wold_db_execute', { path: this.path, sql, params: bindable(params) }) as number
  }

  /** Inside the running transaction a statement goes straight to the host; otherwise it takes its turn. */
  private now<T>(task: () => Promise<T>): Promise<T> {
    return this.inTransaction ? task() : this.queue(task)
  }

  private queue<T>(task: () => Promise<T>): Promise<T> {
    return this.lane.run(task)
  }
}
