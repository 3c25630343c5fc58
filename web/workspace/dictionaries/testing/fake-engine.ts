// A stand-in for the spelling engine in unit tests: it knows every word except the given ones.
export function fakeEngine(unknown: readonly string[]) {
  const flagged = new Set(unknown.map((word) => word.toLowerCase()))
  return {
    freed: false,
    checkText(text: string): Uint32Array {
      const spans: number[] = []
      for (const match of text.matchAll(/[\p{L}']+/gu)) {
        if (flagged.has(match[0].toLowerCase())) spans.push(match.index, match.index + match[0].length)
      }
      return Uint32Array.from(spans)
    },
    free() { this.freed = true },
  }
}

/** A document of paragraphs, each a plain text. */
export function docOf(...paragraphs: string[]) {
  return { type: 'doc' as const, content: paragraphs.map((text) => ({ type: 'paragraph', content: text ? [{ type: 'text', text }] : [] })) }
}
