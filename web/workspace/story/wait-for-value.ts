// Waiting for a value that arrives later (the workspace uid once the session is known), with a time limit.

import { watch, type WatchSource } from 'vue'

/** True as soon as the source holds a value other than null or undefined; false when `timeoutMs` passes first. */
export function waitForValue<T>(source: WatchSource<T>, timeoutMs: number): Promise<boolean> {
  const read = typeof source === 'function' ? source as () => T : () => source.value
  if (read() !== null && read() !== undefined) return Promise.resolve(true)
  return new Promise((resolve) => {
    const finish = (found: boolean) => {
      clearTimeout(timer)
      stop()
      resolve(found)
    }
    const timer = setTimeout(() => finish(false), timeoutMs)
    const stop = watch(source, (value) => {
      if (value !== null && value !== undefined) finish(true)
    })
  })
}
