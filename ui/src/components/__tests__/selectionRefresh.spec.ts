import { describe, expect, it } from 'vitest'
import { Terminal } from '@xterm/xterm'
import { skipRedrawsWithoutSelection } from '../terminal/selectionRefresh'

// The emulator's selection service as far as its redraws go; `redraws` records each redraw
// that reached it, with its argument.
function fakeEmulator() {
  const redraws: unknown[] = []
  const service = {
    hasSelection: false,
    refresh(linuxSelection?: unknown) {
      redraws.push(linuxSelection)
    },
  }
  return { emulator: { _core: { _selectionService: service } }, service, redraws }
}

describe('skipRedrawsWithoutSelection', () => {
  it('redraws while a selection is shown and once more when it goes, then no more', () => {
    const fake = fakeEmulator()
    expect(skipRedrawsWithoutSelection(fake.emulator)).toBe(true)
    // Whatever was drawn before the patch is cleared by the first redraw.
    fake.service.refresh()
    for (let line = 0; line < 100; line += 1) fake.service.refresh()
    expect(fake.redraws).toHaveLength(1)

    fake.service.hasSelection = true
    fake.service.refresh()
    fake.service.refresh()
    expect(fake.redraws).toHaveLength(3)

    fake.service.hasSelection = false
    fake.service.refresh()
    fake.service.refresh()
    expect(fake.redraws).toHaveLength(4)
  })

  it("lets a redraw through that asks for the platform's selection", () => {
    const fake = fakeEmulator()
    skipRedrawsWithoutSelection(fake.emulator)
    fake.service.refresh()
    fake.service.refresh(true)
    expect(fake.redraws).toEqual([undefined, true])
  })

  it('leaves an emulator without the expected parts as it is', () => {
    const refresh = () => {}
    const withoutState = { _core: { _selectionService: { refresh } } }
    expect(skipRedrawsWithoutSelection(withoutState)).toBe(false)
    expect(withoutState._core._selectionService.refresh).toBe(refresh)
    expect(skipRedrawsWithoutSelection({})).toBe(false)
    expect(skipRedrawsWithoutSelection(null)).toBe(false)
  })
})

describe('skipRedrawsWithoutSelection on the emulator itself', () => {
  it('finds the parts it needs in the xterm.js the panel uses', () => {
    const surface = document.createElement('div')
    document.body.appendChild(surface)
    const term = new Terminal({ cols: 20, rows: 4 })
    term.open(surface)
    expect(skipRedrawsWithoutSelection(term)).toBe(true)
    term.dispose()
    surface.remove()
  })
})
