// Types of the hand-written binding (binding.js).

export type InitInput = RequestInfo | URL | Response | BufferSource | WebAssembly.Module

export interface InitOutput {
  readonly memory: WebAssembly.Memory
  readonly [name: string]: unknown
}

export default function init(options?: { module_or_path?: InitInput | Promise<InitInput> }): Promise<InitOutput>
export function initSync(options: { module: BufferSource | WebAssembly.Module }): InitOutput
export function start(): void

export class Lexicon {
  constructor(bytes: Uint8Array)
  checkText(text: string): Uint32Array
  isKnown(word: string): boolean
  classify(word: string): number | undefined
  customWordCount(): number
  setCustomWords(words: string[], categories?: Uint8Array): void
  suggest(word: string, limit: number): string[]
  free(): void
  [Symbol.dispose](): void
}

export function generateForms(word: string, partOfSpeech: string): string[]
export function generateFormsDetailed(word: string, partOfSpeech: string): string[]
