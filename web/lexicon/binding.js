// Hand-written binding between the page and the spelling engine's WebAssembly module (built by
// build-wasm.sh from src/). The module has no imports; texts go in as UTF-8 written straight into its
// memory and results come back from its result buffer. Nothing here generates code from strings, so it
// runs under a content security policy that allows WebAssembly but not eval.

const DEFAULT_MODULE_URL = '/lexicon.wasm'
const NO_CATEGORY = 0xffffff
// The result of most checks: a text with no unknown word. An empty array has nothing a caller could change.
const NO_RANGES = new Uint32Array(0)

let wasm = null // the instance's exports once ready
let pending = null // the instantiation in flight
let faultReporterInstalled = false

const encoder = new TextEncoder()
const decoder = new TextDecoder('utf-8')

/** Installs, once, the reporter that writes the module's internal faults to the console. */
export function start() {
  faultReporterInstalled = true
}

// A trap inside the module (an internal fault) surfaces as a WebAssembly.RuntimeError.
function reportingFaults(call) {
  try {
    return call()
  } catch (error) {
    if (faultReporterInstalled && error instanceof WebAssembly.RuntimeError) {
      console.error('lexicon: internal fault in the spelling engine\n' + (error.stack ?? String(error)))
    }
    throw error
  }
}

function ready(instance) {
  if (wasm) return wasm
  instance.exports._initialize()
  wasm = instance.exports
  start()
  return wasm
}

async function instantiate(source) {
  source = (await source) ?? DEFAULT_MODULE_URL
  const isRequest = typeof Request === 'function' && source instanceof Request
  if (typeof source === 'string' || source instanceof URL || isRequest) {
    source = await fetch(source)
  }
  if (typeof Response === 'function' && source instanceof Response) {
    if (!source.ok) throw new Error(`lexicon module ${source.url || DEFAULT_MODULE_URL}: ${source.status}`)
    const streamable = (source.headers.get('Content-Type') ?? '').split(';')[0].trim() === 'application/wasm'
    if (streamable && typeof WebAssembly.instantiateStreaming === 'function') {
      return (await WebAssembly.instantiateStreaming(source, {})).instance
    }
    source = await source.arrayBuffer()
  }
  if (source instanceof WebAssembly.Module) return WebAssembly.instantiate(source, {})
  return (await WebAssembly.instantiate(source, {})).instance
}

/**
 * Loads and instantiates the module once and returns its exports. `module_or_path` may be a URL, a text,
 * a request, a response, bytes or a compiled module; without it the module is fetched from the asset root.
 */
export default async function init(options) {
  if (wasm) return wasm
  pending ??= instantiate(options?.module_or_path).then(ready, (error) => {
    pending = null
    throw error
  })
  return pending
}

/** The same as the default initialiser, synchronously, from bytes or a compiled module. */
export function initSync(options) {
  if (wasm) return wasm
  const source = options?.module
  const module = source instanceof WebAssembly.Module ? source : new WebAssembly.Module(source)
  return ready(new WebAssembly.Instance(module, {}))
}

function loaded() {
  if (!wasm) throw new Error('lexicon: the module is not initialised')
  return wasm
}

function memoryBytes() {
  return new Uint8Array(wasm.memory.buffer)
}

// Copies bytes into module memory for the duration of one call.
function withBytes(bytes, call) {
  const pointer = wasm.lexicon_alloc(bytes.length)
  try {
    memoryBytes().set(bytes, pointer)
    return call(pointer, bytes.length)
  } finally {
    wasm.lexicon_dealloc(pointer)
  }
}

// Encodes straight into module memory (at most 3 bytes per UTF-16 unit). Lone surrogates encode as U+FFFD,
// one UTF-16 unit like the surrogate itself, so offsets still match.
function withText(text, call) {
  if (typeof text !== 'string') throw new TypeError('lexicon: expected a text')
  const capacity = text.length * 3
  const pointer = wasm.lexicon_alloc(capacity)
  try {
    const { written } = encoder.encodeInto(text, new Uint8Array(wasm.memory.buffer, pointer, capacity))
    return call(pointer, written)
  } finally {
    wasm.lexicon_dealloc(pointer)
  }
}

// The module's input buffer, reused by the checks: a text is encoded straight into it, with no allocation and
// no call besides the check itself once the buffer is large enough. The view is made again when the module's
// memory has grown, which detaches the old one and leaves it empty.
let input = { pointer: 0, capacity: 0, view: new Uint8Array(0) }
const SHORT_TEXT = 32

function intoInput(text) {
  if (typeof text !== 'string') throw new TypeError('lexicon: expected a text')
  const capacity = text.length * 3
  if (capacity > input.capacity) input = { pointer: wasm.lexicon_input_buffer(capacity), capacity, view: null }
  if (input.view === null || input.view.length === 0) {
    input.view = new Uint8Array(wasm.memory.buffer, input.pointer, input.capacity)
  }
  // A short ASCII word, the usual lone word, is copied code by code: quicker than setting up an encoding.
  if (text.length <= SHORT_TEXT) {
    const view = input.view
    let i = 0
    for (; i < text.length; i++) {
      const code = text.charCodeAt(i)
      if (code >= 0x80) break
      view[i] = code
    }
    if (i === text.length) return i
  }
  return encoder.encodeInto(text, input.view).written
}

function takeResult() {
  const pointer = wasm.lexicon_result_ptr()
  return wasm.memory.buffer.slice(pointer, pointer + wasm.lexicon_result_len())
}

// The module writes lists of texts as a 32-bit little-endian length followed by the UTF-8 bytes.
function takeTexts() {
  const buffer = takeResult()
  const view = new DataView(buffer)
  const texts = []
  for (let offset = 0; offset < buffer.byteLength; ) {
    const length = view.getUint32(offset, true)
    offset += 4
    texts.push(decoder.decode(new Uint8Array(buffer, offset, length)))
    offset += length
  }
  return texts
}

const finalizer = new FinalizationRegistry((handle) => wasm?.lexicon_close(handle))

/** One spelling engine over a word list; see index.js for how pages obtain one. */
export class Lexicon {
  #handle = 0

  /** @param {Uint8Array} bytes the word-list file */
  constructor(bytes) {
    loaded()
    const handle = reportingFaults(() => {
      const buffer = wasm.lexicon_word_list_buffer(bytes.length) // may grow memory, so take the view after
      memoryBytes().set(bytes, buffer)
      return wasm.lexicon_open()
    })
    if (handle === 0) throw new Error('malformed dictionary: FST error')
    this.#handle = handle
    finalizer.register(this, handle, this)
  }

  #live() {
    if (this.#handle === 0) throw new Error('lexicon: this Lexicon has been freed')
    return this.#handle
  }

  /** Offsets [start, end) in UTF-16 code units of every unknown word, in text order. */
  checkText(text) {
    const handle = this.#live()
    return reportingFaults(() => {
      const count = wasm.lexicon_check_text(handle, intoInput(text))
      if (count === 0) return NO_RANGES
      return new Uint32Array(wasm.memory.buffer, wasm.lexicon_ranges_ptr(), count).slice()
    })
  }

  isKnown(word) {
    const handle = this.#live()
    return reportingFaults(() => wasm.lexicon_is_known(handle, intoInput(word)) === 1)
  }

  /** The word's category, 1 to 255, or undefined. */
  classify(word) {
    const handle = this.#live()
    const category = reportingFaults(() =>
      withText(word, (pointer, length) => wasm.lexicon_classify(handle, pointer, length)),
    )
    return category === NO_CATEGORY ? undefined : category
  }

  customWordCount() {
    const handle = this.#live()
    return reportingFaults(() => wasm.lexicon_custom_word_count(handle))
  }

  /** Replaces the custom words; nothing changes when any element of words is not a text. */
  setCustomWords(words, categories) {
    const handle = this.#live()
    if (!Array.isArray(words) || words.some((word) => typeof word !== 'string')) {
      throw new Error('array contains a value of the wrong type')
    }
    const encoded = words.map((word) => encoder.encode(word))
    const joined = new Uint8Array(encoded.reduce((total, bytes) => total + bytes.length, 0))
    const lengths = new Uint32Array(encoded.length)
    let offset = 0
    encoded.forEach((bytes, i) => {
      joined.set(bytes, offset)
      offset += bytes.length
      lengths[i] = bytes.length
    })
    const categoryBytes = categories == null ? new Uint8Array(0) : Uint8Array.from(categories)
    reportingFaults(() =>
      withBytes(joined, (wordsPointer) =>
        withBytes(new Uint8Array(lengths.buffer), (lengthsPointer) =>
          withBytes(categoryBytes, (categoriesPointer, categoryCount) =>
            wasm.lexicon_set_custom_words(
              handle,
              wordsPointer,
              lengthsPointer,
              lengths.length,
              categoriesPointer,
              categoryCount,
            ),
          ),
        ),
      ),
    )
  }

  /** Up to limit replacements, best first, in the case pattern of word. */
  suggest(word, limit) {
    const handle = this.#live()
    return reportingFaults(() => {
      withText(word, (pointer, length) => wasm.lexicon_suggest(handle, pointer, length, limit >>> 0))
      return takeTexts()
    })
  }

  /** Releases the engine's memory inside the module now; the object is unusable afterwards. */
  free() {
    const handle = this.#live()
    this.#handle = 0
    finalizer.unregister(this)
    reportingFaults(() => wasm.lexicon_close(handle))
  }
}

if (typeof Symbol.dispose === 'symbol') Lexicon.prototype[Symbol.dispose] = Lexicon.prototype.free

function formsOf(word, partOfSpeech) {
  loaded()
  return reportingFaults(() => {
    withText(word, (wordPointer, wordLength) =>
      withText(partOfSpeech, (posPointer, posLength) =>
        wasm.lexicon_generate_forms(wordPointer, wordLength, posPointer, posLength),
      ),
    )
    return takeTexts()
  })
}

/** The word's regular inflections for a part of speech, as texts. */
export function generateForms(word, partOfSpeech) {
  return formsOf(word, partOfSpeech).filter((_, i) => i % 2 === 1)
}

/** The same forms as a flat [kind, form, kind, form, ...] list. */
export function generateFormsDetailed(word, partOfSpeech) {
  return formsOf(word, partOfSpeech)
}
