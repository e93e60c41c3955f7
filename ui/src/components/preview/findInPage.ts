// Find in the page's own text (not inside frames), centring a match in the scroll area.
type FindInPage = (
  query: string,
  caseSensitive: boolean,
  backwards: boolean,
  wrap: boolean,
  wholeWord: boolean,
  frames: boolean,
  dialog: boolean,
) => boolean

export function findInPage(query: string, backwards: boolean): void {
  const q = query.trim()
  if (!q) return
  const found = (window as unknown as { find: FindInPage }).find(q, false, backwards, true, false, false, false)
  if (!found) return
  requestAnimationFrame(() => {
    const selection = window.getSelection()
    if (!selection || selection.rangeCount === 0) return
    const r = selection.getRangeAt(0).getBoundingClientRect()
    const scroller = document.querySelector<HTMLElement>('.preview-scroll')
    if (!scroller || r.height === 0) return
    const s = scroller.getBoundingClientRect()
    scroller.scrollTop = scroller.scrollTop + r.top - s.top - (s.height - r.height) / 2
  })
}
