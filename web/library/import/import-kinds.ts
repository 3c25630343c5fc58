// Which files the import button takes, and how a chosen file is sorted by its name.

export type ImportKind = 'bundle' | 'docx'

export const IMPORT_KINDS: readonly { kind: ImportKind, extensions: readonly string[], mimeTypes: readonly string[] }[] = [
  { kind: 'bundle', extensions: ['wold', 'json'], mimeTypes: ['application/json'] },
  {
    kind: 'docx',
    extensions: ['docx'],
    mimeTypes: ['application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
  },
]

export const IMPORT_ACCEPT = IMPORT_KINDS
  .flatMap(({ extensions, mimeTypes }) => [...extensions.map((extension) => `.${extension}`), ...mimeTypes])
  .join(',')

/** Files of a writing tool that cannot be read here but can be compiled to a Word document there. */
export const SCRIVENER_EXTENSIONS: readonly string[] = ['scriv', 'scrivx', 'rtf']

/** The letters and digits after the last dot of the lower-cased name, or null when the name does not end so. */
export function fileExtension(name: string): string | null {
  return /\.([a-z0-9]+)$/.exec(name.toLowerCase())?.[1] ?? null
}

export function importKindOf(name: string): ImportKind | null {
  const extension = fileExtension(name)
  return IMPORT_KINDS.find(({ extensions }) => extension !== null && extensions.includes(extension))?.kind ?? null
}

/** What the author is told about a file the importer does not take. */
export function refusedFileText(name: string): string {
  const extension = fileExtension(name)
  if (extension !== null && SCRIVENER_EXTENSIONS.includes(extension)) {
    return `${name} looks like a Scrivener file. In Scrivener, use File \u2192 Compile and choose .docx, then import the .docx here.`
  }
  return `Unsupported file type: ${name}`
}
