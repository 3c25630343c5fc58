// The story page's side of its dictionaries: the composable kept fresh while the story is open and unlocked, the add
// dialog opened from the spelling menu or the unknown-word list, and the unknown-word dialog with its chapter loader.
import { computed, ref, watch, type Ref } from 'vue'
import { EMPTY_DOC, type DictionaryEntry, type ManuscriptDoc, type NodeJSON } from '@library/model'
import { failureText } from '@library/import/failure-text'
import { storyApi } from '@library/services/story-api'
import type { FullStoryRecord } from '@shell/api'
import { LOCAL_WORKSPACE } from '@shell/session/workspace'
import { assemblePackDoc, joinChapterBlocks } from '@workspace/story/chapter-diff'
import { useStoryDictionary } from './use-story-dictionary'

const WORD_NOT_SAVED = 'The word could not be saved'
const DISMISSAL_NOT_SAVED = 'The dismissal could not be saved'

export interface StoryPageDictionaryOptions {
  storyId: string
  uid: () => string | null
  story: () => FullStoryRecord | null
  locked: () => boolean
  /** The top bar's "Find unknown words…" sets it; the dialog shows once the latest text is stored. */
  discoveryOpen: Ref<boolean>
  /** Stores the editor's latest text. */
  flush: () => Promise<void>
  openBlock: (content: unknown) => Promise<NodeJSON>
}

export function useStoryPageDictionary(options: StoryPageDictionaryOptions) {
  const dictionary = useStoryDictionary({
    uid: options.uid,
    story: options.story,
    onDictionaryIds(ids) {
      const story = options.story()
      if (story) story.dictionary_ids = ids
    },
  })

  watch([() => options.story()?.id, options.locked], () => {
    if (options.story() && !options.locked()) void dictionary.refresh()
  }, { immediate: true })

  const addOpen = ref(false)
  const addWord = ref('')
  const discoveryShown = ref(false)
  const error = ref<string | null>(null)

  const knownWords = computed(() => new Set(dictionary.wordFeed.value.words.map((word) => word.toLowerCase())))
  const segments = computed(() => options.story()?.segments ?? [])

  function openAdd(word: string): void {
    addWord.value = word
    addOpen.value = true
  }

  async function add(entry: DictionaryEntry, dictionaryId: string | null): Promise<void> {
    try {
      await dictionary.addEntry(entry, dictionaryId)
    } catch (failure) {
      error.value = failureText(failure, WORD_NOT_SAVED)
    }
  }

  async function dismiss(word: string): Promise<void> {
    try {
      await dictionary.dismissWords([word])
    } catch (failure) {
      error.value = failureText(failure, DISMISSAL_NOT_SAVED)
    }
  }

  watch(options.discoveryOpen, async (open) => {
    if (!open) {
      discoveryShown.value = false
      return
    }
    // The scan reads stored chapters: the text typed last must be among them.
    await options.flush().catch(() => undefined)
    discoveryShown.value = options.discoveryOpen.value
  })

  function setDiscoveryShown(open: boolean): void {
    discoveryShown.value = open
    options.discoveryOpen.value = open
  }

  /** One chapter's stored text as a document; null when it has none. A chapter that cannot be read (locked) throws. */
  async function loadChapterForScan(segmentId: string): Promise<ManuscriptDoc | null> {
    const uid = options.uid()
    if (uid === LOCAL_WORKSPACE) {
      const chapter = await storyApi.fetchChapterDoc(uid, options.storyId, segmentId)
      if (!chapter || chapter.blocks.length === 0) return null
      const opened = await Promise.all(chapter.blocks.map((block) => options.openBlock(block.content)))
      return joinChapterBlocks(opened).doc
    }
    const { pack } = await storyApi.fetchChapterPack(uid, options.storyId, segmentId)
    return assemblePackDoc(pack, options.openBlock, { onMissingRevision: 'skip', emptyDoc: () => EMPTY_DOC })
  }

  return {
    dictionary, addOpen, addWord, discoveryShown, error, knownWords, segments,
    openAdd, add, dismiss, setDiscoveryShown, loadChapterForScan,
  }
}

export type StoryPageDictionary = ReturnType<typeof useStoryPageDictionary>
