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
  // Blocks that come into view are laid out only then and may differ from their estimated
  // height, moving the match: it is centred again on the frames that follow, while the reader
  // has not scrolled away.
  let last: number | null = null
  const centre = (frames: number) => {
    const selection = window.getSelection()
    if (!selection || selection.rangeCount === 0) return
    const r = selection.getRangeAt(0).getBoundingClientRect()
    const scroller = document.querySelector<HTMLElement>('.preview-scroll')
    if (!scroller || r.height === 0) return
    if (last !== null && Math.abs(scroller.scrollTop - last) >= 1) return
    const s = scroller.getBoundingClientRect()
    scroller.scrollTop = scroller.scrollTop + r.top - s.top - (s.height - r.height) / 2
    last = scroller.scrollTop
    if (frames > 1) requestAnimationFrame(() => centre(frames - 1))
  }
  requestAnimationFrame(() => centre(20))
}
