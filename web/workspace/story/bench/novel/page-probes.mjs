// Functions run inside the page under test (Chromium through playwright-core, the host's webview through WebDriver):
// each is serialised with its source, so it uses nothing from this module's scope.

/** Records, per keydown, the time from the event to the first task after the next frame: the key's visible latency. */
export function installTypingProbe() {
  window.__keyToPaint = []
  window.addEventListener('keydown', (event) => {
    const start = event.timeStamp
    requestAnimationFrame(() => {
      const channel = new MessageChannel()
      channel.port1.onmessage = () => window.__keyToPaint.push(performance.now() - start)
      channel.port2.postMessage(null)
    })
  }, { capture: true })
}

/**
 * Puts the caret at the end of the manuscript's paragraph `index`, with the editor focused, then waits 1.5 s: the
 * work that follows an opening (spelling in idle time, the draft cache) is done before a writer starts typing.
 */
export function caretAtEndOf(index) {
  const paragraph = document.querySelectorAll('.ProseMirror > *')[index]
  paragraph.scrollIntoView({ block: 'center' })
  const range = document.createRange()
  range.selectNodeContents(paragraph)
  range.collapse(false)
  document.querySelector('.ProseMirror').focus()
  const selection = getSelection()
  selection.removeAllRanges()
  selection.addRange(range)
  return new Promise((done) => requestAnimationFrame(() => setTimeout(done, 1500)))
}

/** The marks the manuscript shows: spelling underlines, and blocks with a proofreading bar beside them. */
export function marksShown() {
  const blocks = [...document.querySelectorAll('.ProseMirror > *')]
  return {
    spelling: document.querySelectorAll('.ProseMirror .spell-error').length,
    proofreading: blocks.filter((block) => getComputedStyle(block).backgroundImage !== 'none'
      || getComputedStyle(block, '::after').content !== 'none').length,
  }
}

/**
 * Starts something (`action`: 'hash' sets location.hash to `value`, 'click' clicks the `value`-th chapter row) and
 * answers the milliseconds until an editable manuscript of `paragraphs` blocks has been painted (`total`: timed at the
 * first task after the next frame) and until its blocks were all in the page (`page`: the page's own part, reading,
 * opening and building the chapter). The rest is the engine's first style, layout and paint.
 */
export function timeToEditable({ action, value, paragraphs }) {
  return new Promise((resolve, reject) => {
    const started = performance.now()
    const giveUp = setTimeout(() => {
      observer.disconnect()
      const root = document.querySelector('.ProseMirror')
      reject(new Error(`no editable text of ${paragraphs} blocks (${root ? root.childElementCount : 'no editor'})`))
    }, 120000)
    const found = () => {
      const root = document.querySelector('.ProseMirror')
      if (!root || root.getAttribute('contenteditable') !== 'true' || root.childElementCount !== paragraphs) return
      const page = performance.now() - started
      observer.disconnect()
      clearTimeout(giveUp)
      requestAnimationFrame(() => {
        const channel = new MessageChannel()
        channel.port1.onmessage = () => resolve({ total: performance.now() - started, page })
        channel.port2.postMessage(null)
      })
    }
    const observer = new MutationObserver(found)
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['contenteditable'] })
    if (action === 'hash') location.hash = value
    else document.querySelectorAll('.chapter-row')[value].click()
  })
}

/**
 * The engine's own part of opening a long chapter, as a yardstick: adds `texts` as the paragraphs of a bare editor
 * root (ProseMirror's own class, so its white space and ligature rules; no app styles, no marks) in the open
 * manuscript's type, spacing and width over the page, and answers the milliseconds until the first task after the
 * next frame, like `timeToEditable`'s `total`. Removes them again. Each paragraph's words are rotated by `round` + 1
 * first: an engine keeps what it learnt in laying out a text, and texts it has laid out before (the chapter's own, or
 * an earlier round's) would cost it less than the chapter did.
 */
export function plainParagraphsToPaint({ texts, round }) {
  const editor = document.querySelector('.ProseMirror')
  const paragraph = getComputedStyle(editor.firstElementChild)
  const sheet = document.createElement('style')
  sheet.textContent = `#plain-paragraphs {
    position: absolute; top: 0; left: 0; z-index: 10; background: white; width: ${editor.clientWidth}px;
  }
  #plain-paragraphs p {
    font: ${paragraph.font}; line-height: ${paragraph.lineHeight}; margin: ${paragraph.margin}; text-indent: ${paragraph.textIndent};
  }`
  document.head.append(sheet)
  const box = document.createElement('div')
  box.id = 'plain-paragraphs'
  box.className = 'ProseMirror'
  box.contentEditable = 'true'
  const rotated = texts.map((line) => {
    const words = line.split(' ')
    const by = (round + 1) % words.length
    return [...words.slice(by), ...words.slice(0, by)].join(' ')
  })
  const started = performance.now()
  for (const line of rotated) box.appendChild(document.createElement('p')).textContent = line
  document.body.append(box)
  return new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel()
    channel.port1.onmessage = () => {
      const total = performance.now() - started
      box.remove()
      sheet.remove()
      resolve(total)
    }
    channel.port2.postMessage(null)
  }))
}

/** Answers when the editor is gone (after leaving the story for the list). */
export function leaveStory() {
  location.hash = '#/stories'
  return new Promise((resolve) => {
    const poll = () => (document.querySelector('.ProseMirror') ? setTimeout(poll, 20) : resolve())
    poll()
  })
}

/**
 * Stores everything typed so far and answers once it is stored. The save row then times one key typed after it: an
 * autosave still under way when typing stopped would otherwise be timed from its middle, or add its own wait.
 */
export function storeTyping() {
  return window.__inkwoldBeforeClose()
}

/**
 * Stores the typed change (the editor's wait left out) and answers the milliseconds until the chip said "Saved"
 * (`saved`), the part of that spent waiting on the service's answers (`requests`), and until the page's close hook
 * was done (`stored`: for an account story that includes the offline copy of what the server took, written after the
 * chip turned).
 */
export async function timeSave() {
  const chipText = () => document.querySelector('.save-chip')?.textContent.trim()
  if (chipText() === 'Saved') throw new Error('nothing typed waits to be saved')
  const started = performance.now()
  let saved
  const chip = new MutationObserver(() => {
    if (saved === undefined && chipText() === 'Saved') saved = performance.now() - started
  })
  chip.observe(document.body, { childList: true, subtree: true, characterData: true })
  // Each request's wait, from the page's handing it over (its body taken) to its answer's headers.
  const requests = []
  const pageFetch = window.fetch
  window.fetch = async (...args) => {
    const answer = pageFetch(...args)
    const from = performance.now()
    try {
      return await answer
    } finally {
      requests.push([from, performance.now()])
    }
  }
  await window.__inkwoldBeforeClose()
  const stored = performance.now() - started
  chip.disconnect()
  window.fetch = pageFetch
  if (chipText() !== 'Saved') throw new Error(`the save ended "${chipText()}"`)
  saved ??= stored
  // The time at least one request was under way before the chip turned.
  const spans = requests.map(([from, to]) => [from, Math.min(to, started + saved)])
    .filter(([from, to]) => to > from).sort((a, b) => a[0] - b[0])
  let waiting = 0
  let reached = started
  for (const [from, to] of spans) {
    waiting += Math.max(0, to - Math.max(from, reached))
    reached = Math.max(reached, to)
  }
  return { saved, requests: waiting, stored }
}
