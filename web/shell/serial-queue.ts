// The one serial queue of the front end: a task starts when the one before it has settled, and its result or
// failure goes to its own caller only, so a failed task never stops the ones queued after it.

export class SerialQueue {
  private tail: Promise<unknown> = Promise.resolve()

  run<T>(task: () => Promise<T>): Promise<T> {
    const result = this.tail.then(task)
    this.tail = result.then(() => undefined, () => undefined)
    return result
  }

  /** Settles (never rejects) once every task queued so far has settled. */
  settled(): Promise<void> {
    return this.tail.then(() => undefined)
  }
}

/** One queue per key; different keys never wait for each other. */
export class KeyedQueues {
  private readonly queues = new Map<string, SerialQueue>()

  run<T>(key: string, task: () => Promise<T>): Promise<T> {
    let queue = this.queues.get(key)
    if (!queue) this.queues.set(key, queue = new SerialQueue())
    return queue.run(task)
  }
}
