import { describe, expect, it } from 'vitest'
import { Terminal } from '@xterm/xterm'
import { reuseScrollEvents } from '../terminal/scrollEvents'

// The emulator's inner parts as far as scrolling goes, with its own listener on the buffer's
// scroll event written as the emulator's bundle has it.
function fakeEmulator(listenerCount = 1) {
  const fired: { position: number }[] = []
  const positions: number[] = []
  const dirty: number[][] = []
  const core = {
    _onScroll: {
      fire(event: { position: number }) {
        fired.push(event)
        positions.push(event.position)
      },
    },
    _inputHandler: {
      markRangeDirty(start: number, end: number) {
        dirty.push([start, end])
      },
    },
    _bufferService: {
      buffer: { ydisp: 0, scrollTop: 0, scrollBottom: 23 },
      _onScroll: { _listeners: undefined as unknown },
    },
  }
  // Written out as the bundle has it: the patch recognises the listener by its text.
  const own = (function (this: typeof core) { return ()=>{this._onScroll.fire({position:this._bufferService.buffer.ydisp}),this._inputHandler.markRangeDirty(this._bufferService.buffer.scrollTop,this._bufferService.buffer.scrollBottom)} }).call(core)
  const other = { value: () => {} }
  const containers = Array.from({ length: listenerCount }, () => ({ value: own as unknown }))
  core._bufferService._onScroll._listeners =
    listenerCount === 1 ? containers[0] : [other, undefined, ...containers]
  const scroll = (ydisp: number) => {
    core._bufferService.buffer.ydisp = ydisp
    for (const container of containers) (container.value as () => void)()
  }
  return { emulator: { _core: core }, core, containers, own, fired, positions, dirty, scroll }
}

describe('reuseScrollEvents', () => {
  it('fires every scroll with the position of the moment, one event object for all', () => {
    const fake = fakeEmulator()
    expect(reuseScrollEvents(fake.emulator)).toBe(true)
    expect(fake.containers[0].value).not.toBe(fake.own)
    fake.scroll(1)
    fake.core._bufferService.buffer.scrollBottom = 30
    fake.scroll(2)
    expect(fake.positions).toEqual([1, 2])
    expect(fake.fired[0]).toBe(fake.fired[1])
    expect(fake.dirty).toEqual([
      [0, 23],
      [0, 30],
    ])
  })

  it('finds the listener among several', () => {
    const fake = fakeEmulator(1)
    const listeners = [{ value: () => {} }, undefined, fake.containers[0]]
    fake.core._bufferService._onScroll._listeners = listeners
    expect(reuseScrollEvents(fake.emulator)).toBe(true)
    expect(fake.containers[0].value).not.toBe(fake.own)
  })

  it('leaves an emulator without the expected parts or listener as it is', () => {
    const twice = fakeEmulator(2)
    expect(reuseScrollEvents(twice.emulator)).toBe(false)
    expect(twice.containers.map((container) => container.value)).toEqual([twice.own, twice.own])

    const changed = fakeEmulator()
    const different = () => changed.core._onScroll.fire({ position: 1 })
    changed.containers[0].value = different
    expect(reuseScrollEvents(changed.emulator)).toBe(false)
    expect(changed.containers[0].value).toBe(different)

    const withoutHandler = fakeEmulator()
    const { _inputHandler: _, ...rest } = withoutHandler.core
    expect(reuseScrollEvents({ _core: rest })).toBe(false)
    expect(withoutHandler.containers[0].value).toBe(withoutHandler.own)
    expect(reuseScrollEvents({})).toBe(false)
    expect(reuseScrollEvents(null)).toBe(false)
  })

  it('finds its listener in the xterm.js the panel uses, whose scroll events keep coming', async () => {
    const surface = document.createElement('div')
    document.body.appendChild(surface)
    const term = new Terminal({ cols: 20, rows: 4, scrollback: 100 })
    term.open(surface)
    expect(reuseScrollEvents(term)).toBe(true)
    const positions: number[] = []
    term.onScroll((position) => positions.push(position))
    await new Promise<void>((resolve) => term.write('1\r\n2\r\n3\r\n4\r\n5\r\n6', resolve))
    expect(positions).toEqual([1, 2])
    expect(term.buffer.active.viewportY).toBe(2)
    term.dispose()
    surface.remove()
  })
})
