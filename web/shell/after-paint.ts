// Work that can wait until the browser has shown what is already on the page.

/** Runs `task` in the first task after the next frame has been painted. Answers a function that cancels it. */
export function afterNextPaint(task: () => void): () => void {
  let cancelled = false
  const frame = requestAnimationFrame(() => {
    // A message posted from the frame's callback is delivered once that frame's rendering is done.
    const channel = new MessageChannel()
    channel.port1.onmessage = () => {
      channel.port1.close()
      if (!cancelled) task()
    }
    channel.port2.postMessage(null)
  })
  return () => {
    cancelled = true
    cancelAnimationFrame(frame)
  }
}
