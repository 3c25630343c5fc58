import { describe, expect, it } from 'vitest'
import { KeyedQueues, SerialQueue } from './serial-queue'

const later = <T>(value: T, ms = 5) => new Promise<T>((resolve) => setTimeout(() => resolve(value), ms))

describe('SerialQueue', () => {
  it('runs tasks one after another in call order, and a failure reaches only its own caller', async () => {
    const queue = new SerialQueue()
    const log: string[] = []
    const first = queue.run(async () => { log.push('first starts'); await later(0, 20); log.push('first ends'); return 1 })
    const failing = queue.run(async () => { log.push('second'); throw new Error('refused') })
    const third = queue.run(async () => { log.push('third'); return 3 })
    await expect(failing).rejects.toThrow('refused')
    expect(await first).toBe(1)
    expect(await third).toBe(3)
    expect(log).toEqual(['first starts', 'first ends', 'second', 'third'])
  })

  it('settles once everything queued so far has, failures included', async () => {
    const queue = new SerialQueue()
    let done = false
    queue.run(async () => { await later(0, 10); throw new Error('lost') }).catch(() => undefined)
    queue.run(async () => { await later(0, 10); done = true })
    await queue.settled()
    expect(done).toBe(true)
  })
})

describe('KeyedQueues', () => {
  it('keeps each key in order while another key runs alongside', async () => {
    const queues = new KeyedQueues()
    const log: string[] = []
    const slow = queues.run('a', async () => { await later(0, 20); log.push('a1') })
    const other = queues.run('b', async () => { log.push('b1') })
    const next = queues.run('a', async () => { log.push('a2') })
    await Promise.all([slow, other, next])
    expect(log).toEqual(['b1', 'a1', 'a2'])
  })
})
