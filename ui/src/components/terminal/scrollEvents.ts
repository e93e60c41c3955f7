// xterm.js tells its own parts about every line that scrolls with a new event object that
// only carries the position: during a flood of short lines (`yes`) that is an object for every
// two bytes of output, most of what the page still allocates, and the engine's collector runs
// and keeps some of it for longer each time. The emulator's listener is replaced by one that
// does the same with a single event object, brought up to date before each use: the listeners
// read the position while they are called and keep nothing. Nothing changes when the inner
// parts are not as expected.

interface Listener {
  value: unknown
}

interface ScrollInternals {
  _onScroll: { fire(event: { position: number }): void }
  _inputHandler: { markRangeDirty(start: number, end: number): void }
  _bufferService: {
    buffer: { ydisp: number; scrollTop: number; scrollBottom: number }
    _onScroll: { _listeners?: Listener | (Listener | undefined)[] }
  }
}

// The emulator's own listener: it fires the scroll event with a new object and marks the
// scroll region for the next render.
const OWN_LISTENER = /^\(\)\s*=>\s*\{\s*this\._onScroll\.fire\(\{\s*position:\s*this\._bufferService\.buffer\.ydisp\s*\}\)\s*[,;]\s*this\._inputHandler\.markRangeDirty\(\s*this\._bufferService\.buffer\.scrollTop\s*,\s*this\._bufferService\.buffer\.scrollBottom\s*\)\s*;?\s*\}$/

function internals(emulator: unknown): ScrollInternals | undefined {
  const core = (emulator as { _core?: Partial<ScrollInternals> } | null)?._core
  if (
    typeof core?._onScroll?.fire !== 'function' ||
    typeof core._inputHandler?.markRangeDirty !== 'function' ||
    typeof core._bufferService?.buffer !== 'object' ||
    typeof core._bufferService._onScroll !== 'object'
  ) {
    return undefined
  }
  return core as ScrollInternals
}

function ownListener(listeners: ScrollInternals['_bufferService']['_onScroll']['_listeners']) {
  const all = Array.isArray(listeners) ? listeners : [listeners]
  const own = all.filter(
    (listener): listener is Listener =>
      typeof listener?.value === 'function' && OWN_LISTENER.test(String(listener.value)),
  )
  return own.length === 1 ? own[0] : undefined
}

// Returns whether scrolling lines now reuse one event object.
export function reuseScrollEvents(emulator: unknown): boolean {
  const core = internals(emulator)
  if (!core) return false
  const listener = ownListener(core._bufferService._onScroll._listeners)
  if (!listener) return false
  const event = { position: 0 }
  listener.value = () => {
    const buffer = core._bufferService.buffer
    event.position = buffer.ydisp
    core._onScroll.fire(event)
    core._inputHandler.markRangeDirty(buffer.scrollTop, buffer.scrollBottom)
  }
  return true
}
