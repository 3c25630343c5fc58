// The paragraph style of a story: its options, presets, and its values on screen and in Word.

export const PARAGRAPH_STYLE_OPTIONS = {
  indent: ['none', 'small', 'normal'],
  line_spacing: ['single', 'relaxed', 'oneandhalf', 'double'],
  paragraph_spacing: ['none', 'half', 'full'],
  align: ['left', 'justify', 'center', 'right'],
} as const

type Options = typeof PARAGRAPH_STYLE_OPTIONS
export type ParagraphStyle = { [K in keyof Options]: Options[K][number] }

export const DEFAULT_PARAGRAPH_STYLE: Readonly<ParagraphStyle> = Object.freeze({
  indent: 'normal',
  line_spacing: 'single',
  paragraph_spacing: 'half',
  align: 'left',
})

export const PARAGRAPH_PRESETS: readonly { id: string, label: string, style: ParagraphStyle }[] = [
  { id: 'book', label: 'Book', style: { indent: 'normal', line_spacing: 'single', paragraph_spacing: 'none', align: 'justify' } },
  { id: 'manuscript', label: 'Manuscript', style: { indent: 'normal', line_spacing: 'double', paragraph_spacing: 'none', align: 'left' } },
  { id: 'block', label: 'Block', style: { indent: 'none', line_spacing: 'single', paragraph_spacing: 'full', align: 'left' } },
]

function isStyleKey(key: string): key is keyof Options {
  return Object.hasOwn(PARAGRAPH_STYLE_OPTIONS, key)
}

/** A complete style (missing keys taken from the default), or null when any key or value is not allowed. */
export function validParagraphStyle(value: unknown): ParagraphStyle | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null
  const style: Record<string, string> = { ...DEFAULT_PARAGRAPH_STYLE }
  for (const [key, option] of Object.entries(value)) {
    if (!isStyleKey(key) || !(PARAGRAPH_STYLE_OPTIONS[key] as readonly unknown[]).includes(option)) return null
    style[key] = option as string
  }
  return style as ParagraphStyle
}

/** The story's own style when valid, else the profile's, else the default. */
export function resolveParagraphStyle(storyStyle: unknown, profileStyle: unknown): ParagraphStyle {
  return validParagraphStyle(storyStyle) ?? validParagraphStyle(profileStyle) ?? { ...DEFAULT_PARAGRAPH_STYLE }
}

const CSS = {
  indent: { none: '0', small: '1.8em', normal: '3em' },
  line_spacing: { single: '1.5', relaxed: '1.7', oneandhalf: '1.9', double: '2.4' },
  paragraph_spacing: { none: '0', half: '0.5em', full: '1em' },
} as const

/** Screen values for the editor's paragraph variables. */
export function paragraphCss(style: ParagraphStyle) {
  return {
    indent: CSS.indent[style.indent],
    lineHeight: CSS.line_spacing[style.line_spacing],
    spacing: CSS.paragraph_spacing[style.paragraph_spacing],
    align: style.align,
  }
}

// Word measures in twips (1/20 point); a line of 240 is single spacing.
const DOCX = {
  indent: { none: 0, small: 320, normal: 720 },
  line_spacing: { single: 240, relaxed: 276, oneandhalf: 360, double: 480 },
  paragraph_spacing: { none: 0, half: 120, full: 240 },
  align: { left: 'left', justify: 'both', center: 'center', right: 'right' },
} as const

/** Values for the Word exporter's paragraph properties. */
export function paragraphDocx(style: ParagraphStyle) {
  return {
    indentTwips: DOCX.indent[style.indent],
    lineTwips: DOCX.line_spacing[style.line_spacing],
    afterTwips: DOCX.paragraph_spacing[style.paragraph_spacing],
    alignment: DOCX.align[style.align],
  }
}
