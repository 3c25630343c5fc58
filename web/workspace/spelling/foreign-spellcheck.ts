// Browser spelling extensions draw their own underlines over the page, where we cannot switch them off. They betray
// themselves by the elements they mount; this finds the first such element, at once or when it is added later.

export interface ForeignTool {
  id: string
  label: string
  /** The vendor's help on switching the extension off for one site; empty for an unknown extension. */
  help: string
  known: boolean
}

interface KnownTool extends ForeignTool {
  /** Matches the element key: tag name, id and class name, lower-cased and joined by spaces. */
  matches(key: string): boolean
}

const KNOWN_TOOLS: KnownTool[] = [
  {
    id: 'prowritingaid',
    label: 'ProWritingAid',
    help: 'https://help.prowritingaid.com/search?query=disable%20on%20a%20website',
    known: true,
    matches: (key) => key.includes('prowritingaid') || /^(pwa-container|pwa-extension-widget)(\s|$)/.test(key),
  },
  {
    id: 'grammarly',
    label: 'Grammarly',
    help: 'https://support.grammarly.com/hc/en-us/search?query=turn%20off%20on%20a%20website',
    known: true,
    matches: (key) => key.includes('grammarly'),
  },
  {
    id: 'languagetool',
    label: 'LanguageTool',
    help: 'https://languagetool.org/faq',
    known: true,
    matches: (key) => key.includes('languagetool') || key.includes('lt-extension'),
  },
]

/** Custom elements of the page's own frameworks, which are not extensions. */
const OWN_TAG_PREFIXES = ['nuxt-', 'vite-', 'dev-', 'v-']

function elementKey(element: Element): string {
  const className = typeof element.className === 'string' ? element.className : ''
  return `${element.tagName} ${element.id} ${className}`.toLowerCase()
}

/** The tool an element belongs to: a known one by its key, else an unknown extension by its custom tag, else none. */
export function identifyForeignElement(element: Element): ForeignTool | null {
  const key = elementKey(element)
  const known = KNOWN_TOOLS.find((tool) => tool.matches(key))
  if (known) return { id: known.id, label: known.label, help: known.help, known: true }
  const tag = element.tagName.toLowerCase()
  if (tag.includes('-') && !OWN_TAG_PREFIXES.some((prefix) => tag.startsWith(prefix))) {
    return { id: tag, label: 'A browser extension', help: '', known: false }
  }
  return null
}

/** The first known tool under `root` in document order, else the first unknown extension, else none. */
function scanSubtree(root: Element): ForeignTool | null {
  let unknown: ForeignTool | null = null
  for (const element of root.querySelectorAll('*')) {
    const tool = identifyForeignElement(element)
    if (tool?.known) return tool
    unknown ??= tool
  }
  return unknown
}

/**
 * Reports the first foreign spell-checker found under `root`: at once when the page holds one already, otherwise
 * when one is added. Returns a function that stops watching; the watch also ends at the first find.
 */
export function detectForeignSpellchecker(onFound: (tool: ForeignTool) => void, root: Element = document.body): () => void {
  const present = scanSubtree(root)
  if (present) {
    onFound(present)
    return () => {}
  }
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!(node instanceof Element)) continue
        const tool = identifyForeignElement(node) ?? scanSubtree(node)
        if (tool) {
          observer.disconnect()
          onFound(tool)
          return
        }
      }
    }
  })
  observer.observe(root, { childList: true, subtree: true })
  return () => observer.disconnect()
}
