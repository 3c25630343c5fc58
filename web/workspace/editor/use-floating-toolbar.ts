// The editor's formatting toolbar: docked in a rail beside the sheet (faded while nothing is selected), or floating
// over the selection after a short pause, where the writer may drag it aside.
import { computed, onBeforeUnmount, onMounted, ref, type Ref } from 'vue'
import type { EditorView } from 'prosemirror-view'
import { readToolbarDocked, toolbarAnchor, writeToolbarDocked, type ToolbarAnchor } from './floatingToolbar'

/** Time a selection must stay before the floating toolbar appears. */
const TOOLBAR_SHOW_DELAY_MS = 350

export interface FloatingToolbarOptions {
  view: () => EditorView | null
  /** The box the floating toolbar is placed in. */
  wrap: Ref<HTMLElement | null>
  /** Whether the editor shows a toolbar at all (one that is editable and asked for it). */
  wanted: () => boolean
}

export function useFloatingToolbar({ view, wrap, wanted }: FloatingToolbarOptions) {
  const docked = ref(readToolbarDocked())
  const railFaded = ref(true)
  const anchor = ref<ToolbarAnchor | null>(null)
  const visible = ref(false)
  const dragOffset = ref({ x: 0, y: 0 })
  let showTimer: ReturnType<typeof setTimeout> | undefined
  let drag: { pointerX: number, pointerY: number, x: number, y: number } | null = null

  const style = computed(() => anchor.value && {
    left: `${anchor.value.left + dragOffset.value.x}px`,
    top: `${anchor.value.top + dragOffset.value.y}px`,
  })

  function hide(): void {
    anchor.value = null
    visible.value = false
    if (dragOffset.value.x !== 0 || dragOffset.value.y !== 0) dragOffset.value = { x: 0, y: 0 }
    clearTimeout(showTimer)
    showTimer = undefined
  }

  /** Places the floating toolbar over the selection, or hides it when there is none to show it for. */
  function place(): void {
    const editor = view()
    if (!editor || !wrap.value || !wanted() || docked.value || editor.state.selection.empty) {
      hide()
      return
    }
    const { from, to } = editor.state.selection
    anchor.value = toolbarAnchor(editor.coordsAtPos(from), editor.coordsAtPos(to, -1), wrap.value.getBoundingClientRect())
    if (!visible.value) {
      clearTimeout(showTimer)
      showTimer = setTimeout(() => { visible.value = true }, TOOLBAR_SHOW_DELAY_MS)
    }
  }

  /** After every transaction: the toolbar follows the selection. */
  function follow(): void {
    place()
    railFaded.value = view()?.state.selection.empty ?? true
  }

  function toggleDock(): void {
    docked.value = !docked.value
    writeToolbarDocked(docked.value)
    hide()
    view()?.focus()
  }

  function startDrag(event: PointerEvent): void {
    drag = { pointerX: event.clientX, pointerY: event.clientY, ...dragOffset.value }
    ;(event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId)
  }

  function moveDrag(event: PointerEvent): void {
    if (!drag) return
    dragOffset.value = { x: drag.x + event.clientX - drag.pointerX, y: drag.y + event.clientY - drag.pointerY }
  }

  function endDrag(): void {
    drag = null
  }

  onMounted(() => window.addEventListener('resize', place))
  onBeforeUnmount(() => {
    window.removeEventListener('resize', place)
    clearTimeout(showTimer)
  })

  return { docked, railFaded, anchor, visible, style, hide, place, follow, toggleDock, startDrag, moveDrag, endDrag }
}
