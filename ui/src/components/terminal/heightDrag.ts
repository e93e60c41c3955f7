// The panel's height while its top edge is dragged: moving the pointer up grows it, between
// 160 pixels and the window's height less 180 (but at least 180).
export function draggedHeight(
  startHeight: number,
  startY: number,
  currentY: number,
  windowHeight: number,
): number {
  const limit = Math.max(180, windowHeight - 180)
  return Math.round(Math.min(limit, Math.max(160, startHeight + startY - currentY)))
}

// The drag of the panel's top edge: each pointer move gives the new height; the end of the
// drag calls `ended`.
export function useHeightDrag(hooks: {
  height(): number
  moved(height: number): void
  ended(): void
}) {
  let startY = 0
  let startHeight = 0

  function onMove(event: PointerEvent): void {
    hooks.moved(draggedHeight(startHeight, startY, event.clientY, window.innerHeight))
  }

  function stopListening(): void {
    document.documentElement.classList.remove('is-resizing-terminal')
    window.removeEventListener('pointermove', onMove)
  }

  function onEnd(): void {
    stopListening()
    hooks.ended()
  }

  function start(event: PointerEvent): void {
    event.preventDefault()
    startY = event.clientY
    startHeight = hooks.height()
    document.documentElement.classList.add('is-resizing-terminal')
    window.addEventListener('pointermove', onMove)
    window.addEventListener('pointerup', onEnd, { once: true })
  }

  function dispose(): void {
    stopListening()
    window.removeEventListener('pointerup', onEnd)
  }

  return { start, dispose }
}
