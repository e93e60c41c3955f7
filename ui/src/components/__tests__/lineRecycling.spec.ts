import { describe, expect, it } from 'vitest'
import { Terminal } from '@xterm/xterm'
import { recycleLinesWithoutGarbage } from '../terminal/lineRecycling'

interface LineTables {
  _combined: Record<number, unknown>
  _extendedAttrs: Record<number, unknown>
  isWrapped: boolean
}

function written(term: Terminal, text: string): Promise<void> {
  return new Promise((resolve) => term.write(text, resolve))
}

function line(term: Terminal, index: number): LineTables {
  return (term as unknown as { _core: { buffer: { lines: { get(i: number): LineTables } } } })
    ._core.buffer.lines.get(index)
}

function screenLines(term: Terminal): string[] {
  const buffer = term.buffer.active
  const lines: string[] = []
  for (let i = 0; i < buffer.length; i += 1) lines.push(buffer.getLine(i)!.translateToString(true))
  return lines
}

describe('recycleLinesWithoutGarbage', () => {
  it('keeps every line as the emulator writes it once the scrollback is full', async () => {
    const term = new Terminal({ cols: 20, rows: 4, scrollback: 6, allowProposedApi: false })
    expect(recycleLinesWithoutGarbage(term)).toBe(true)
    // Lines with combined characters, extended attributes (a curly underline) and a wrapped
    // line go into the scrollback first and are recycled by the plain lines after them.
    const special = [
      'cafe\u0301 one',
      '\x1b[4:3mcurly\x1b[0m two',
      'x'.repeat(25),
      'e\u0301\u0301 three',
    ]
    for (let round = 0; round < 3; round += 1) {
      await written(term, special.join('\r\n') + '\r\n')
      const plain = Array.from({ length: 12 }, (_, i) => `plain ${round}-${i}`)
      await written(term, plain.join('\r\n') + '\r\n')
    }
    await written(term, special.join('\r\n'))

    const expected = [
      'plain 2-9',
      'plain 2-10',
      'plain 2-11',
      'cafe\u0301 one',
      'curly two',
      'x'.repeat(20),
      'x'.repeat(5),
      'e\u0301\u0301 three',
    ]
    const lines = screenLines(term)
    expect(lines.slice(-expected.length)).toEqual(expected)
    const first = lines.length - expected.length
    const wrapped = expected.map((_, i) => line(term, first + i).isWrapped)
    expect(wrapped).toEqual([false, false, false, false, false, false, true, false])
    // Plain lines carry no tables left over from the line they reuse.
    for (let i = 0; i < 3; i += 1) {
      expect(Object.keys(line(term, first + i)._combined)).toEqual([])
      expect(Object.keys(line(term, first + i)._extendedAttrs)).toEqual([])
    }
    expect(Object.keys(line(term, first + 3)._combined)).not.toEqual([])
    expect(Object.keys(line(term, first + 4)._extendedAttrs)).not.toEqual([])
    term.dispose()
  })

  it("copies a blank line into a line with empty tables without replacing the line's tables", () => {
    const term = new Terminal({ cols: 10, rows: 3 })
    recycleLinesWithoutGarbage(term)
    const target = line(term, 0) as LineTables & { copyFrom(source: unknown): void }
    const tables = [target._combined, target._extendedAttrs]
    target.copyFrom(line(term, 1))
    expect([target._combined, target._extendedAttrs]).toEqual(tables)
    expect(target._combined).toBe(tables[0])
    expect(target._extendedAttrs).toBe(tables[1])
    term.dispose()
  })

  it('leaves an emulator whose lines are not as expected as it is', () => {
    expect(recycleLinesWithoutGarbage(null)).toBe(false)
    expect(recycleLinesWithoutGarbage({})).toBe(false)
    class OtherLine {
      _data = new Uint32Array(3)
      _combined = {}
      _extendedAttrs = {}
      length = 1
      isWrapped = false
      // A field the expected lines do not have.
      _links = {}
      copyFrom() {}
    }
    const copyFrom = OtherLine.prototype.copyFrom
    const emulator = { _core: { buffer: { lines: { get: () => new OtherLine() } } } }
    expect(recycleLinesWithoutGarbage(emulator)).toBe(false)
    expect(OtherLine.prototype.copyFrom).toBe(copyFrom)
  })
})
