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
