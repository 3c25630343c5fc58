import { describe, expect, it } from 'vitest'
import { recordWrites } from './record-writes'

/** A record whose writes store a copy of its value; each write waits until `finish` lets it end. */
function fixture({ failing = false } = {}) {
  const state = { value: 0 }
  const stored: number[] = []
  const unfinished: Array<() => void> = []
  const waits = new Set<() => void>()
  const writes = recordWrites(async () => {
    const value = state.value
    await new Promise<void>((resolve) => unfinished.push(resolve))
    if (failing) throw new Error('disk full')
    stored.push(value)
  }, (run) => {
    waits.add(run)
    return () => waits.delete(run)
  })
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
  /** Lets every write begun so far end. */
  const finish = async () => {
    while (unfinished.length > 0) {
      unfinished.shift()!()
      await settle()
    }
  }
  /** Ends every wait under way: the page was quiet and painted. */
  const paint = async () => {
    const ended = [...waits]
    waits.clear()
    ended.forEach((run) => run())
    await settle()
  }
  return { state, stored, writes, finish, paint, settle, started: () => unfinished.length, waiting: () => waits.size }
}

describe('recordWrites', () => {
  it('writes changes asked for during a write once after it, as the record then stands', async () => {
    const { state, stored, writes, finish, settle } = fixture()
    state.value = 1
    const first = writes.request('now')
    await settle()
    state.value = 2
    const second = writes.request('now')
    state.value = 3
    const third = writes.request('now')
    await finish()
    await Promise.all([first, second, third])
    expect(stored).toEqual([1, 3])
  })

  it('keeps a background write until the page is quiet and has painted, and a write asked for now takes it along', async () => {
    const { state, stored, writes, finish, paint, settle, started, waiting } = fixture()
    state.value = 1
    const background = writes.request('background')
    await settle()
    // Asked for again before the wait ended: the wait starts over, and one write stores both.
    const again = writes.request('background')
    expect(again).toBe(background)
    expect(waiting()).toBe(1)
    expect(started()).toBe(0)
    await paint()
    expect(started()).toBe(1)
    await finish()
    await background
    expect(stored).toEqual([1])

    state.value = 2
    const later = writes.request('background')
    state.value = 3
    const now = writes.request('now')
    await settle()
    expect(started()).toBe(1)
    await finish()
    await Promise.all([later, now])
    expect(stored).toEqual([1, 3])
  })

  it('holds background writes until every hold is released, but never a write asked for now', async () => {
    const { state, stored, writes, finish, paint, settle, started } = fixture()
    const releaseStory = writes.hold()
    const releaseChapter = writes.hold()
    state.value = 1
    const background = writes.request('background')
    await paint()
    releaseChapter()
    releaseChapter()
    await paint()
    expect(started()).toBe(0)
    releaseStory()
    await paint()
    expect(started()).toBe(1)
    await finish()
    await background

    const releaseAgain = writes.hold()
    state.value = 2
    const queued = writes.request('now')
    await settle()
    expect(started()).toBe(1)
    await finish()
    await queued
    releaseAgain()
    expect(stored).toEqual([1, 2])
  })

  it('stores a write waiting in the background at once when asked to, and writes nothing when none waits', async () => {
    const { state, stored, writes, finish, settle, started, waiting } = fixture()
    await writes.storeWaiting()
    expect(started()).toBe(0)
    state.value = 1
    void writes.request('background')
    await settle()
    expect(waiting()).toBe(1)
    const storing = writes.storeWaiting()
    await settle()
    expect(started()).toBe(1)
    await finish()
    await storing
    expect(stored).toEqual([1])
  })

  it('fails the writes whose askers waited for them, and writes again when asked', async () => {
    const { writes, finish, settle, started } = fixture({ failing: true })
    // Each asker's check is in place before the write fails, as the page's awaits are.
    const failed = expect(writes.request('now')).rejects.toThrow('disk full')
    const joined = expect(writes.request('now')).rejects.toThrow('disk full')
    await settle()
    await finish()
    await failed
    await joined
    const again = expect(writes.request('now')).rejects.toThrow('disk full')
    await settle()
    expect(started()).toBe(1)
    await finish()
    await again
  })
})
