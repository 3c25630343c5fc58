// The writes of one story's draft record. One runs at a time; a write asked for while another runs starts when it
// is done, once for everyone who asked meanwhile, and stores the record as it then stands, so every change made
// before it started is in it. A write in the background (of what the server holds already, kept for reading
// offline) waits until no other has been asked for a moment (the chapters fetched behind an open come one after
// another), while the page opens the story or a chapter, while the writer types (for at most TYPING_BOUND_MS after
// it was first asked for), and until the page has painted; a write asked for now takes it along at once.

export type WriteWhen = 'now' | 'background'

export interface RecordWrites {
  /** Settles once a write that started after this call has been stored; rejects when that write failed. */
  request(when: WriteWhen): Promise<void>
  /** Background writes wait until every hold is released; the answer releases this one. */
  hold(): () => void
  /** Starts a write still waiting in the background at once; settles when it is stored (at once when none waits). */
  storeWaiting(): Promise<void>
}

/** Calls `run` later; the answer cancels the call. `askedAt` is when the write it starts was first asked for. */
export type Waiter = (run: () => void, askedAt: number) => () => void

const QUIET_MS = 1000
/**
 * The longest the writer's typing holds a background write back. Storing a long story's record takes a few hundred
 * milliseconds of the page's time, which a key typed meanwhile waits for; a writer seldom types for half a minute
 * without a pause, and the offline copy then trails what the server holds by no more than that.
 */
export const TYPING_BOUND_MS = 30_000

/**
 * Runs `run` once nothing was asked for a moment, the writer has typed no key for a moment (or has typed since
 * TYPING_BOUND_MS after `askedAt`), and the page has painted its next frame (a hidden tab paints none).
 */
export const afterQuietPaint: Waiter = (run, askedAt) => {
  const timers: Array<ReturnType<typeof setTimeout>> = []
  let frame: number | undefined
  let ran = false
  let lastKey = -Infinity
  const page = typeof window === 'undefined' ? null : window
  const keyTyped = () => { lastKey = Date.now() }
  page?.addEventListener('keydown', keyTyped, { capture: true, passive: true })

  const cancel = () => {
    timers.forEach(clearTimeout)
    if (frame !== undefined) cancelAnimationFrame(frame)
    page?.removeEventListener('keydown', keyTyped, { capture: true })
  }
  const once = () => {
    if (!ran) run()
    ran = true
    cancel()
  }
  const afterPaint = () => {
    if (typeof requestAnimationFrame !== 'function') return once()
    frame = requestAnimationFrame(() => timers.push(setTimeout(once, 0)))
    timers.push(setTimeout(once, QUIET_MS))
  }
  const whenTypingPauses = () => {
    const typing = Math.min(lastKey + QUIET_MS, askedAt + TYPING_BOUND_MS) - Date.now()
    if (typing > 0) timers.push(setTimeout(whenTypingPauses, typing))
    else afterPaint()
  }
  timers.push(setTimeout(whenTypingPauses, QUIET_MS))
  return cancel
}

export function recordWrites(store: () => Promise<void>, wait: Waiter = afterQuietPaint): RecordWrites {
  const settle = () => undefined
  let running: Promise<void> = Promise.resolve()
  let next: { done: Promise<void>, start(): void, cancelWait(): void, askedAt: number } | null = null
  let holds = 0

  /** (Re)starts the wait of the write asked for in the background; it starts at its end unless held. */
  function waitInBackground(): void {
    const waiting = next
    if (!waiting || holds > 0) return
    waiting.cancelWait()
    waiting.cancelWait = wait(() => {
      if (holds === 0) waiting.start()
    }, waiting.askedAt)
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
      next = { done, start, cancelWait: () => {}, askedAt: Date.now() }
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
