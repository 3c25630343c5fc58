// The page sizes a story can be laid out on.

export interface PageSize { id: string, label: string, width: string, height: string, aspect: string }

export const PAGE_SIZES: readonly PageSize[] = [
  { id: 'letter', label: 'Letter (8.5 × 11 in)', width: '8.5in', height: '11in', aspect: '8.5 / 11' },
  { id: 'legal', label: 'Legal (8.5 × 14 in)', width: '8.5in', height: '14in', aspect: '8.5 / 14' },
  { id: 'digest', label: 'Digest (5.5 × 8.5 in)', width: '5.5in', height: '8.5in', aspect: '5.5 / 8.5' },
  { id: 'a4', label: 'A4 (210 × 297 mm)', width: '210mm', height: '297mm', aspect: '210 / 297' },
  { id: 'a5', label: 'A5 (148 × 210 mm)', width: '148mm', height: '210mm', aspect: '148 / 210' },
]

export const DEFAULT_PAGE_SIZE = 'letter'

export function isPageSize(value: unknown): value is string {
  return typeof value === 'string' && PAGE_SIZES.some((size) => size.id === value)
}

/** The size with this id; an unknown id falls back to letter. */
export function pageSize(id: unknown): PageSize {
  return PAGE_SIZES.find((size) => size.id === id) ?? PAGE_SIZES[0]!
}
