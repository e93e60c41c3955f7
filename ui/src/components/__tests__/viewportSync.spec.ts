import { describe, expect, it } from 'vitest'
import { syncScrollBarOncePerFrame } from '../terminal/viewportSync'

// The emulator's inner parts as far as the scroll bar's sync goes, with frames the test runs.
function fakeEmulator() {
  const frames: (() => void)[] = []
  const synced: unknown[][] = []
  const viewport = {
    _renderService: { addRefreshCallback: (callback: () => void) => frames.push(callback) },
    _sync(...ydisp: unknown[]) {
      synced.push(ydisp)
    },
  }
  const runFrame = () => frames.splice(0).forEach((callback) => callback())
  return { emulator: { _core: { _viewport: viewport } }, viewport, frames, synced, runFrame }
}

describe('syncScrollBarOncePerFrame', () => {
  it('brings the scroll bar up to date once per frame however many lines scrolled', () => {
    const fake = fakeEmulator()
    syncScrollBarOncePerFrame(fake.emulator)
    for (let line = 0; line < 1000; line += 1) fake.viewport._sync()
    expect(fake.synced).toEqual([])
    fake.runFrame()
    expect(fake.synced).toEqual([[]])
    fake.viewport._sync()
    fake.runFrame()
    expect(fake.synced).toEqual([[], []])
  })

  it("passes the emulator's own calls with a position straight through", () => {
    const fake = fakeEmulator()
    syncScrollBarOncePerFrame(fake.emulator)
    fake.viewport._sync(12)
    fake.viewport._sync(undefined)
    expect(fake.synced).toEqual([[12], [undefined]])
    expect(fake.frames).toHaveLength(0)
  })

  it('leaves an emulator without the expected parts as it is', () => {
    const withoutFrames = { _core: { _viewport: { _sync() {} } } }
    const sync = withoutFrames._core._viewport._sync
    syncScrollBarOncePerFrame(withoutFrames)
    expect(withoutFrames._core._viewport._sync).toBe(sync)
    expect(() => syncScrollBarOncePerFrame({})).not.toThrow()
    expect(() => syncScrollBarOncePerFrame(null)).not.toThrow()
  })
})
