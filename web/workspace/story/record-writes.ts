// The writes of one story's draft record. One runs at a time; a write asked for while another runs starts when it
// is done, once for everyone who asked meanwhile, and stores the record as it then stands, so every change made
// before it started is in it. A write in the background (of what the server holds already, kept for reading
// offline) waits until no other has been asked for a moment (the chapters fetched behind an open come one after
// another), while the page opens the story or a chapter, and until the page has painted; a write asked for now
// takes it along at once.

export type WriteWhen = 'now' | 'background'

export interface RecordWrites {
  /** Settles once a write that started after this call has been stored; rejects when that write failed. */
  request(when: WriteWhen): Promise<void>
  /** Background writes wait until every hold is released; the answer releases this one. */
  hold(): () => void
  /** Starts a write still waiting in the background at once; settles when it is stored (at once when none waits). */
  storeWaiting(): Promise<void>
}

/** Calls `run` later; the answer cancels the call. */
export type Waiter = (run: () => void) => () => void

const QUIET_MS = 1000

/** Runs `run` once nothing was asked for a moment and the page has painted its next frame (a hidden tab paints none). */
export const afterQuietPaint: Waiter = (run) => {
  const timers: Array<ReturnType<typeof setTimeout>> = []
  let frame: number | undefined
  let ran = false
  const once = () => {
    if (!ran) run()
    ran = true
  }
  timers.push(setTimeout(() => {
    if (typeof requestAnimationFrame !== 'function') return once()
    frame = requestAnimationFrame(() => timers.push(setTimeout(once, 0)))
    timers.push(setTimeout(once, QUIET_MS))
  }, QUIET_MS))
  return () => {
    timers.forEach(clearTimeout)
    if (frame !== undefined) cancelAnimationFrame(frame)
  }
}

export function recordWrites(store: () => Promise<void>, wait: Waiter = afterQuietPaint): RecordWrites {
  const settle = () => undefined
  let running: Promise<void> = Promise.resolve()
  let next: { done: Promise<void>, start(): void, cancelWait(): void } | null = null
  let holds = 0

  /** (Re)starts the wait of the write asked for in the background; it starts at its end unless held. */
  function waitInBackground(): void {
    const waiting = next
    if (!waiting || holds > 0) return
    waiting.cancelWait()
    waiting.cancelWait = wait(() => {
      if (holds === 0) waiting.start()
    })
  }

  function request(when: WriteWhen): Promise<void> {
    if (!next) {
      let start!: () => void
      const started = new Promise<void>((resolve) => { start = resolve })
      const done = running.then(() => started).then(() => {
        next?.cancelWait()
        next = null
        const write = store()
        running = write.then(settle, settle)
        return write
      })
      next = { done, start, cancelWait: () => {} }
    }
    const waiting = next
    if (when === 'now') waiting.start()
    else waitInBackground()
    return waiting.done
  }

  function hold(): () => void {
    holds += 1
    next?.cancelWait()
    let released = false
    return () => {
      if (released) return
      released = true
      holds -= 1
      waitInBackground()
    }
  }

  function storeWaiting(): Promise<void> {
    return next ? request('now') : Promise.resolve()
  }

  return { request, hold, storeWaiting }
}
