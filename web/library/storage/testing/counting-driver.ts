// Counts the SQL statements a piece of work sends to a story database, for tests and benchmarks of how many
// statements (and so host round trips, one per statement on the desktop) an operation costs.

import type { OpenStoryDb, StoryBackend } from '../backend'
import type { Row, SqlParam, StoryDbDriver } from '../driver'

export class CountingDriver implements StoryDbDriver {
  /** Statements sent, BEGIN and COMMIT included. */
  statements = 0

  constructor(private readonly inner: StoryDbDriver) {}

  run(sql: string, params?: readonly SqlParam[]): Promise<void> {
    this.statements++
    return this.inner.run(sql, params)
  }

  all<T extends object = Row>(sql: string, params?: readonly SqlParam[]): Promise<T[]> {
    this.statements++
    return this.inner.all<T>(sql, params)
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
