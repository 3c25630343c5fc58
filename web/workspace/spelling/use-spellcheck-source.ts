// The writing page's spelling source: our own engine until the page has mounted and read the author's choice, then
// whatever the status bar's menu or the extension notice chooses, stored at every change.
import { onMounted, ref, type Ref } from 'vue'
import { DEFAULT_SPELLCHECK_SOURCE, readSpellcheckSource, writeSpellcheckSource, type SpellcheckSource } from './spellcheck-source'

export function useSpellcheckSource(): { source: Ref<SpellcheckSource>, choose: (source: SpellcheckSource) => void } {
  const source = ref<SpellcheckSource>(DEFAULT_SPELLCHECK_SOURCE)
  onMounted(() => { source.value = readSpellcheckSource() })
  function choose(next: SpellcheckSource): void {
    source.value = next
    writeSpellcheckSource(next)
  }
  return { source, choose }
}
