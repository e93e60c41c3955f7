// Stand-ins for the terminal panel's tests: the emulator and its fit add-on, whose size the
// surface gives is set by the tests, and the native side, whose commands the tests answer and
// whose channels they send messages on. Kept free of the component, so that the tests' module
// mocks can load it.

import { vi } from 'vitest'

const state = {
  size: { cols: 80, rows: 24 },
  terminals: [] as FakeTerminal[],
  // While set, the emulator finishes parsing only when the test calls the callbacks.
  holdWrites: false,
}

class FakeTerminal {
  cols = 80
  rows = 24
  options: Record<string, unknown>
  written: (Uint8Array | string)[] = []
  parsing: (() => void)[] = []
  focuses = 0
  disposed = false
  opened: HTMLElement | null = null
  dataHandler: ((data: string) => void) | null = null
  binaryHandler: ((data: string) => void) | null = null
  constructor(options: Record<string, unknown>) {
    this.options = { ...options }
    state.terminals.push(this)
  }
  loadAddon(addon: { activate(term: FakeTerminal): void }) {
    addon.activate(this)
  }
  open(element: HTMLElement) {
    this.opened = element
  }
  onData(handler: (data: string) => void) {
    this.dataHandler = handler
    return { dispose: () => (this.dataHandler = null) }
  }
  onBinary(handler: (data: string) => void) {
    this.binaryHandler = handler
    return { dispose: () => (this.binaryHandler = null) }
  }
  write(data: Uint8Array | string, callback?: () => void) {
    this.written.push(data)
    if (!callback) return
    if (state.holdWrites) this.parsing.push(callback)
    else queueMicrotask(callback)
  }
  focus() {
    this.focuses += 1
  }
  dispose() {
    this.disposed = true
  }
}

class FakeFitAddon {
  term: FakeTerminal | null = null
  activate(term: FakeTerminal) {
    this.term = term
  }
  fit() {
    if (!this.term) return
    this.term.cols = state.size.cols
    this.term.rows = state.size.rows
  }
  dispose() {}
}

export const fakes = { state, FakeTerminal, FakeFitAddon }

const channels: { id: number; onmessage: (message: unknown) => unknown }[] = []
let nextId = 1
class Channel {
  readonly id: number
  onmessage: (message: unknown) => unknown = () => {}
  constructor() {
    this.id = nextId++
    channels.push(this)
  }
  toJSON() {
    return `__CHANNEL__:${this.id}`
  }
}

export const native = { channels, Channel, invoke: vi.fn() }
