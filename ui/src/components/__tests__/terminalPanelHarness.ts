// The terminal panel mounted with stand-ins for the emulator and the native side, and the
// helpers its tests share. The emulator and the native modules are replaced by terminalFakes
// for the test file that imports this; the hooks below run around each of its tests.

import { afterEach, beforeEach, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { fakes, native } from './terminalFakes'

vi.mock('@xterm/xterm', async () => ({
  Terminal: (await import('./terminalFakes')).fakes.FakeTerminal,
}))
vi.mock('@xterm/addon-fit', async () => ({
  FitAddon: (await import('./terminalFakes')).fakes.FakeFitAddon,
}))
vi.mock('../../native', async () => {
  const { native } = await import('./terminalFakes')
  return { invoke: native.invoke, Channel: native.Channel, platform: 'linux' }
})

import TerminalPanel from '../TerminalPanel.vue'

type Call = { command: string; args: Record<string, unknown> | undefined }

const shells = [
  { id: 'bash', label: 'Bash', is_default: true },
  { id: 'sh', label: 'POSIX shell', is_default: false },
]

export let calls: Call[]
export let handlers: Record<string, (args: Record<string, unknown> | undefined) => unknown>
let nextSession: number

export const decoder = new TextDecoder()
export const fromBase64 = (text: string) => decoder.decode(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)))
export const toBase64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)))

export function callsOf(command: string): Call[] {
  return calls.filter((call) => call.command === command)
}
export function writtenText(): string[] {
  return callsOf('terminal_write').map((call) => fromBase64(String(call.args?.data)))
}

beforeEach(() => {
  vi.useRealTimers()
  fakes.state.size = { cols: 80, rows: 24 }
  fakes.state.terminals.length = 0
  fakes.state.holdWrites = false
  native.channels.length = 0
  calls = []
  nextSession = 1
  handlers = {
    terminal_list_shells: () => shells,
    terminal_create: () => nextSession++,
    terminal_write: () => null,
    terminal_resize: () => null,
    terminal_close: () => null,
  }
  native.invoke.mockReset()
  native.invoke.mockImplementation(async (command: string, args?: Record<string, unknown>) => {
    calls.push({ command, args })
    const handler = handlers[command]
    if (!handler) throw `Command ${command} not found`
    return handler(args)
  })
})

let wrapper: VueWrapper | undefined

afterEach(() => {
  unmountPanel()
  document.body.innerHTML = ''
  vi.useRealTimers()
})

export const baseProps = {
  visible: false,
  height: 260,
  cwd: '',
  shell: 'default',
  theme: 'light',
  codexContextPath: '',
  codexContextRequest: 0,
}

export async function mountPanel(props: Partial<typeof baseProps> = {}) {
  wrapper = mount(TerminalPanel, { props: { ...baseProps, ...props }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

export function unmountPanel(): void {
  wrapper?.unmount()
  wrapper = undefined
}

export function status(w: VueWrapper): string {
  return w.find('.terminal-status').text()
}

export function lastChannel() {
  return native.channels[native.channels.length - 1]
}

// The handler's answer: for output, a promise that settles once the emulator parsed it.
export function send(message: Record<string, unknown>, channel = lastChannel()) {
  return channel.onmessage(message)
}

export const FULL_RESET = '\x1bc'

export function term() {
  return fakes.state.terminals[0]
}

// A create whose answer the test releases.
export function holdCreate() {
  let release!: (id: number) => void
  let fail!: (error: string) => void
  handlers.terminal_create = () =>
    new Promise((resolve, reject) => {
      release = resolve
      fail = reject
    })
  return {
    release: (id: number) => release(id),
    fail: (error: string) => fail(error),
  }
}
