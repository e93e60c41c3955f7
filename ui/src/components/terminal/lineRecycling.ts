// Once the scrollback is full, xterm.js reuses its oldest line for every new one and copies a
// blank line into it, making two new empty tables (combined characters, extended attributes)
// each time: during a flood of short lines (`yes`) that is most of the page's garbage, about
// forty bytes per byte of output, which the engine collects late. A copy between two lines
// whose tables are all empty keeps the target's own empty tables; the line reads the same.
// Nothing changes when the emulator's lines are not as expected.

interface LineInternals {
  _data: Uint32Array
  _combined: object
  _extendedAttrs: object
  length: number
  isWrapped: boolean
  copyFrom(line: LineInternals): void
}

// Every field a line of the expected version has: a line with any other field may carry
// something a copy of our own would leave out.
const LINE_FIELDS = ['_combined', '_data', '_extendedAttrs', 'isWrapped', 'length']

const patched = Symbol('lyrnox.lineRecycling')

function isEmpty(table: object): boolean {
  for (const key in table) {
    void key
    return false
  }
  return true
}

function isExpectedLine(line: unknown): line is LineInternals {
  if (typeof line !== 'object' || line === null) return false
  const fields = Object.keys(line).sort()
  if (fields.join() !== LINE_FIELDS.join()) return false
  const candidate = line as Partial<LineInternals>
  return (
    candidate._data instanceof Uint32Array &&
    typeof candidate._combined === 'object' &&
    candidate._combined !== null &&
    typeof candidate._extendedAttrs === 'object' &&
    candidate._extendedAttrs !== null &&
    typeof candidate.length === 'number' &&
    typeof candidate.isWrapped === 'boolean' &&
    typeof candidate.copyFrom === 'function'
  )
}

function firstLine(emulator: unknown): unknown {
  const lines = (emulator as { _core?: { buffer?: { lines?: { get?(index: number): unknown } } } })
    ?._core?.buffer?.lines
  return typeof lines?.get === 'function' ? lines.get(0) : undefined
}

// Returns whether the emulator's lines now copy without new tables.
export function recycleLinesWithoutGarbage(emulator: unknown): boolean {
  const line = firstLine(emulator)
  if (!isExpectedLine(line)) return false
  const prototype = Object.getPrototypeOf(line) as LineInternals & { [patched]?: true }
  if (prototype[patched]) return true
  if (!Object.prototype.hasOwnProperty.call(prototype, 'copyFrom')) return false
  const copy = prototype.copyFrom
  prototype.copyFrom = function (this: LineInternals, source: LineInternals): void {
    if (
      this.length === source.length &&
      this._data.length === source._data.length &&
      isEmpty(source._combined) &&
      isEmpty(source._extendedAttrs) &&
      isEmpty(this._combined) &&
      isEmpty(this._extendedAttrs)
    ) {
      this._data.set(source._data)
      this.isWrapped = source.isWrapped
      return
    }
    copy.call(this, source)
  }
  Object.defineProperty(prototype, patched, { value: true })
  return true
}
