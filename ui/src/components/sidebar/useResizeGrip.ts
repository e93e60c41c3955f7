// Dragging the explorer's edge: the press and every move report the width for the pointer's
// position; the document carries the gesture, with its cursor, until that pointer is released.
import { onBeforeUnmount } from 'vue'
import { clampWidth } from './tree'

export function useResizeGrip(enabled: () => boolean, report: (width: number) => void) {
  let resizePointer: number | null = null

  function onResizeMove(event: PointerEvent): void {
    if (event.pointerId !== resizePointer) return
    event.preventDefault()
    report(clampWidth(event.clientX, window.innerWidth))
  }

  function endResize(event?: PointerEvent): void {
    if (resizePointer === null) return
    if (event && event.pointerId !== resizePointer) return
    document.removeEventListener('pointermove', onResizeMove)
    document.removeEventListener('pointerup', endResize)
    document.removeEventListener('pointercancel', endResize)
    document.documentElement.classList.remove('is-resizing-sidebar')
    resizePointer = null
  }

  function startResize(event: PointerEvent): void {
    if (!enabled()) return
    event.preventDefault()
    if (resizePointer !== null) endResize()
    resizePointer = event.pointerId
    const grip = event.currentTarget as HTMLElement | null
    try {
      grip?.setPointerCapture?.(event.pointerId)
    } catch {
      // capture is a nicety: the document listeners below carry the gesture
    }
    document.documentElement.classList.add('is-resizing-sidebar')
    report(clampWidth(event.clientX, window.innerWidth))
    document.addEventListener('pointermove', onResizeMove)
    document.addEventListener('pointerup', endResize)
    document.addEventListener('pointercancel', endResize)
  }

  onBeforeUnmount(() => endResize())

  return { startResize }
}
