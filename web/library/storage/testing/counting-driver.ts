// Counts the SQL statements a piece of work sends to a story database and what it reads back, for tests and
// benchmarks of what an operation costs (on the desktop every statement is one host round trip).

import type { OpenStoryDb, StoryBackend } from '../backend'
import type { Row, SqlParam, StoryDbDriver } from '../driver'

export class CountingDriver implements StoryDbDriver {
  /** Statements sent, BEGIN and COMMIT included. */
  statements = 0
  /** Characters of the rows read back, as JSON: what crosses the host bridge. */
  charactersRead = 0

  constructor(private readonly inner: StoryDbDriver) {}

  run(sql: string, params?: readonly SqlParam[]): Promise<number> {
    this.statements++
    return this.inner.run(sql, params)
  }

  async all<T extends object = Row>(sql: string, params?: readonly SqlParam[]): Promise<T[]> {
    this.statements++
    const rows = await this.inner.all<T>(sql, params)
    this.charactersRead += JSON.stringify(rows).length
    return rows
  }

  transaction<T>(fn: () => Promise<T>): Promise<T> {
    this.statements += 2
    return this.inner.transaction(fn)
  }

  vacuum(): Promise<void> {
    this.statements++
    return this.inner.vacuum()
  }
}

/** A backend whose databases count their statements; `statements()` sums them over every story opened. */
export function countingBackend<B extends StoryBackend>(backend: B): { backend: B, statements(): number } {
  const drivers: CountingDriver[] = []
  const counting = Object.create(backend) as B
  counting.open = async (id: string): Promise<OpenStoryDb> => {
    const opened = await backend.open(id)
    const driver = new CountingDriver(opened.driver)
    drivers.push(driver)
    return { driver, close: () => opened.close() }
  }
  return { backend: counting, statements: () => drivers.reduce((sum, driver) => sum + driver.statements, 0) }
}
