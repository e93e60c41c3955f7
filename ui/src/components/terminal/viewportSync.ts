// xterm.js brings its scroll bar up to date on every line that scrolls, and each time makes a
// few objects: a flood of short lines (`yes`) leaves a hundred MB of garbage a second behind
// in the page, which the engine collects late. Brought up to date once per frame, the scroll
// bar shows the same. Nothing changes when the emulator's inner parts are not as expected.

interface ViewportInternals {
  _sync(ydisp?: unknown): void
  _renderService?: { addRefreshCallback?(callback: () => void): unknown }
}

export function syncScrollBarOncePerFrame(emulator: unknown): void {
  const viewport = (emulator as { _core?: { _viewport?: ViewportInternals } } | null)?._core
    ?._viewport
  const frames = viewport?._renderService
  if (typeof viewport?._sync !== 'function' || typeof frames?.addRefreshCallback !== 'function') {
    return
  }
  const sync = viewport._sync.bind(viewport)
  let queued = false
  const syncInFrame = () => {
    queued = false
    sync()
  }
  // Called after every line that scrolls: it makes no garbage of its own.
  viewport._sync = function (ydisp?: unknown) {
    // A call with a position comes from the emulator's own once-per-frame path.
    if (arguments.length > 0) {
      sync(ydisp)
      return
    }
    if (queued) return
    queued = true
    frames.addRefreshCallback!(syncInFrame)
  }
}
