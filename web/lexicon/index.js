// The spelling engine's loader: the module and the word list are fetched once per page and shared by
// every engine object; a failed load stays failed until the page reloads (or resetLexiconCache).

export const DICTIONARY_URL = '/lexicon.fst'

let modulePromise = null
let dictionaryPromise = null
// The module and the page's word list once both have arrived, so that later engines can start at once.
let loaded = null

// The binding is loaded on first use, so pages without spelling never fetch it.
function loadModule(wasm) {
  modulePromise ??= import('./binding.js').then(async (binding) => {
    await binding.default(wasm === undefined ? undefined : { module_or_path: wasm })
    return binding
  })
  return modulePromise
}

function loadDictionary() {
  dictionaryPromise ??= fetch(DICTIONARY_URL).then(async (response) => {
    if (!response.ok) throw new Error(`dictionary ${DICTIONARY_URL}: ${response.status}`)
    return new Uint8Array(await response.arrayBuffer())
  })
  return dictionaryPromise
}

/** A new engine over the word list; `dictionary` bytes, when given, are used instead of fetching. */
export async function createLexicon(options = {}) {
  const dictionary = options.dictionary !== undefined ? options.dictionary : loadDictionary()
  const [binding, bytes] = await Promise.all([loadModule(options.wasm), dictionary])
  if (options.dictionary === undefined) loaded = { binding, bytes }
  return new binding.Lexicon(bytes)
}

/** A new engine at once when an earlier `createLexicon` has loaded the module and the word list; null before. */
export function createLoadedLexicon() {
  return loaded && new loaded.binding.Lexicon(loaded.bytes)
}

export async function generateWordForms(word, partOfSpeech, options = {}) {
  const binding = await loadModule(options.wasm)
  return binding.generateForms(word, partOfSpeech)
}

export async function generateDetailedForms(word, partOfSpeech, options = {}) {
  const binding = await loadModule(options.wasm)
  const flat = binding.generateFormsDetailed(word, partOfSpeech)
  const forms = []
  for (let i = 0; i + 1 < flat.length; i += 2) forms.push({ kind: flat[i], form: flat[i + 1] })
  return forms
}

export async function resetLexiconCache() {
  modulePromise = null
  dictionaryPromise = null
  loaded = null
}
