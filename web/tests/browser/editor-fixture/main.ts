// A page that mounts only manuscript editors, driven from browser tests through `window.fixture`. It has the
// app's UI kit and global styles, so the editor is laid out as on the writing page.
import 'vuetify/styles'
import '@mdi/font/css/materialdesignicons.css'
import '@shell/styles/tokens.css'
import { createApp, h, reactive, ref, type ComponentPublicInstance } from 'vue'
import { VApp, VMain } from 'vuetify/components'
import { createUiKit } from '@shell/ui-kit'
import ProseMirror from '@workspace/editor/ProseMirror.vue'

interface EditorConfig {
  key: number
  props: Record<string, unknown>
}

/** Values the `metaResolver` of each editor returns, by field; tests change them and call `refreshMetaFields`. */
const metaValues: Record<number, Record<string, string>> = {}

interface FixtureEvent { editor: number, name: string, args: unknown[], at: number }

const EVENTS = ['change', 'blocksChanged', 'selectionChange', 'splitChapter', 'markProofread', 'proofNavigate',
  'commentClick', 'editorFocus', 'comment']

const configs = reactive<EditorConfig[]>([])
const events: FixtureEvent[] = []
const instances = ref<Record<number, ComponentPublicInstance & Record<string, any>>>({})
let nextKey = 0

const listeners = (editor: number) => Object.fromEntries(EVENTS.map((name) => [
  `on${name[0].toUpperCase()}${name.slice(1)}`,
  (...args: unknown[]) => events.push({ editor, name, args: JSON.parse(JSON.stringify(args)), at: Date.now() }),
]))

const App = {
  setup() {
    return () => h(VApp, null, () => h(VMain, null, () => configs.map((config, index) =>
      h('section', { key: config.key, class: `editor-slot editor-${index}` }, [
        h(ProseMirror, {
          ...config.props,
          metaResolver: (field: string) => metaValues[config.key]?.[field],
          ...listeners(index),
          ref: (el: any) => { if (el) instances.value[index] = el; else delete instances.value[index] },
        }),
      ]))))
  },
}

createApp(App).use(createUiKit()).mount('#app')

Object.assign(window, {
  fixture: {
    events,
    /** Mounts one editor per entry of props, replacing any shown before. */
    mount(propsList: Record<string, unknown>[]) {
      configs.splice(0, configs.length, ...propsList.map((props) => ({ key: nextKey++, props })))
    },
    /** Changes props of a mounted editor. */
    setProps(index: number, props: Record<string, unknown>) {
      Object.assign(configs[index].props, props)
    },
    /** Removes the editor at an index, unmounting it. */
    unmount(index: number) {
      configs.splice(index, 1)
    },
    editor: (index: number) => instances.value[index],
    setMetaValue(index: number, field: string, value: string) {
      const key = configs[index].key
      metaValues[key] = { ...metaValues[key], [field]: value }
    },
    eventsNamed: (name: string) => events.filter((event) => event.name === name),
  },
})
