// xterm.js redraws the selection after every line that scrolls, and with its DOM renderer each
// redraw renders every row again, selection or not: during a flood of short lines (`yes`) that
// is half of the page's garbage. With no selection now and none drawn by the last redraw,
// a redraw would draw nothing, so it is skipped; the rows themselves are brought up to date
// by the emulator's own refresh of what changed. Nothing changes when the emulator's inner
// parts are not as expected.

interface SelectionInternals {
  readonly hasSelection: boolean
  refresh(linuxSelection?: unknown): void
}

function selectionService(emulator: unknown): SelectionInternals | undefined {
  const service = (emulator as { _core?: { _selectionService?: SelectionInternals } } | null)
    ?._core?._selectionService
  if (typeof service?.refresh !== 'function' || typeof service.hasSelection !== 'boolean') {
    return undefined
  }
  return service
}

// Returns whether redraws without a selection are now skipped.
export function skipRedrawsWithoutSelection(emulator: unknown): boolean {
  const service = selectionService(emulator)
  if (!service) return false
  const refresh = service.refresh.bind(service)
  // Whether the last redraw let through may have drawn a selection.
  let drawn = true
  // Called after every line that scrolls: it makes no garbage of its own.
  service.refresh = (linuxSelection?: unknown) => {
    const selected = service.hasSelection
    // The argument asks for the platform's own selection (Linux) to follow as well.
    if (!selected && !drawn && !linuxSelection) return
    drawn = selected
    refresh(linuxSelection)
  }
  return true
}
