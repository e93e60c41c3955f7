import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'

// A fake emulator and fit add-on: the size the surface gives is set by the tests.
const fakes = vi.hoisted(() => {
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
  return { state, FakeTerminal, FakeFitAddon }
})

// The native side: commands answered by the test, channels kept for sending messages.
const native = vi.hoisted(() => {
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
  return { channels, Channel, invoke: vi.fn() }
})

vi.mock('@xterm/xterm', () => ({ Terminal: fakes.FakeTerminal }))
vi.mock('@xterm/addon-fit', () => ({ FitAddon: fakes.FakeFitAddon }))
vi.mock('../../native', () => ({
  invoke: native.invoke,
  Channel: native.Channel,
  platform: 'linux',
}))

import TerminalPanel from '../TerminalPanel.vue'

type Call = { command: string; args: Record<string, unknown> | undefined }

const shells = [
  { id: 'bash', label: 'Bash', is_default: true },
  { id: 'sh', label: 'POSIX shell', is_default: false },
]

let calls: Call[]
let handlers: Record<string, (args: Record<string, unknown> | undefined) => unknown>
let nextSession: number

const decoder = new TextDecoder()
const fromBase64 = (text: string) => decoder.decode(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)))
const toBase64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)))

function callsOf(command: string): Call[] {
  return calls.filter((call) => call.command === command)
}
function writtenText(): string[] {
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
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
  vi.useRealTimers()
})

const baseProps = {
  visible: false,
  height: 260,
  cwd: '',
  shell: 'default',
  theme: 'light',
  codexContextPath: '',
  codexContextRequest: 0,
}

async function mountPanel(props: Partial<typeof baseProps> = {}) {
  wrapper = mount(TerminalPanel, { props: { ...baseProps, ...props }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

function status(w: VueWrapper): string {
  return w.find('.terminal-status').text()
}

function lastChannel() {
  return native.channels[native.channels.length - 1]
}

// The handler's answer: for output, a promise that settles once the emulator parsed it.
function send(message: Record<string, unknown>, channel = lastChannel()) {
  return channel.onmessage(message)
}

const FULL_RESET = '\x1bc'

function term() {
  return fakes.state.terminals[0]
}

// A create whose answer the test releases.
function holdCreate() {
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

describe('TerminalPanel mounting and shells', () => {
  it('offers the listed shells after "Default shell"', async () => {
    const w = await mountPanel({ visible: true, shell: 'sh' })
    const options = w.findAll('select option')
    expect(options.map((o) => [o.attributes('value'), o.text()])).toEqual([
      ['default', 'Default shell'],
      ['bash', 'Bash (default)'],
      ['sh', 'POSIX shell'],
    ])
    expect(w.emitted('update:shell')).toBeUndefined()
    expect((w.find('select').element as HTMLSelectElement).value).toBe('sh')
  })

  it('replaces a stored shell that is not offered with "default"', async () => {
    const w = await mountPanel({ shell: 'fish' })
    expect(w.emitted('update:shell')).toEqual([['default']])
  })

  it('keeps a stored "default" even when no shell is listed', async () => {
    handlers.terminal_list_shells = () => []
    const w = await mountPanel({ shell: 'default' })
    expect(w.emitted('update:shell')).toBeUndefined()
  })

  it('shows a failed listing and still starts with the shell prop as it is', async () => {
    handlers.terminal_list_shells = () => {
      throw 'listing failed'
    }
    const w = await mountPanel({ shell: 'fish' })
    expect(w.findAll('select option')).toHaveLength(0) // collapsed: no selector
    await w.setProps({ visible: true })
    await flushPromises()
    expect(w.findAll('select option').map((o) => o.text())).toEqual(['Default shell'])
    expect(callsOf('terminal_create')[0].args).toMatchObject({ shellId: 'fish' })
  })
})

describe('TerminalPanel sessions', () => {
  it('starts a session in the workspace with the fitted size when shown', async () => {
    fakes.state.size = { cols: 120, rows: 30 }
    const w = await mountPanel({ cwd: '/work/space', shell: 'bash' })
    expect(callsOf('terminal_create')).toHaveLength(0)
    await w.setProps({ visible: true })
    await flushPromises()
    const create = callsOf('terminal_create')
    expect(create).toHaveLength(1)
    expect(create[0].args).toMatchObject({
      shellId: 'bash',
      cwd: '/work/space',
      cols: 120,
      rows: 30,
    })
    expect(JSON.stringify(create[0].args?.onEvent)).toBe(`"__CHANNEL__:${lastChannel().id}"`)
    expect(status(w)).toBe('Running')
    expect(w.find('.terminal-status').classes()).toContain('running')
    expect(w.find('button[title="Stop terminal"]').exists()).toBe(true)
    expect(term().opened).toBe(w.find('.terminal-surface').element)
  })

  it('sends an empty cwd without a workspace and starts only once', async () => {
    const w = await mountPanel({ visible: true })
    await w.find('button[title="Hide terminal"]').trigger('click')
    expect(w.emitted('update:visible')).toEqual([[false]])
    await w.setProps({ visible: false })
    await w.setProps({ visible: true })
    await flushPromises()
    const create = callsOf('terminal_create')
    expect(create).toHaveLength(1)
    expect(create[0].args?.cwd).toBe('')
  })

  it('refuses to start in a surface under two columns or rows', async () => {
    fakes.state.size = { cols: 1, rows: 24 }
    const w = await mountPanel({ visible: true })
    expect(status(w)).toBe('Error: Terminal panel is too small')
    expect(callsOf('terminal_create')).toHaveLength(0)
  })

  it('shows the native text of a failed creation', async () => {
    handlers.terminal_create = () => {
      throw 'No supported shell was found'
    }
    const w = await mountPanel({ visible: true })
    expect(status(w)).toBe('No supported shell was found')
    expect(w.find('button[title="Stop terminal"]').exists()).toBe(false)
  })

  it('writes output bytes to the emulator, and an exit ends the session', async () => {
    const w = await mountPanel({ visible: true })
    send({ type: 'output', session_id: 1, data: toBase64('héllo') })
    expect(decoder.decode(term().written[0] as Uint8Array)).toBe('héllo')
    send({ type: 'exit', session_id: 1, code: 0 })
    await flushPromises()
    expect(status(w)).toBe('Exited (0)')
    expect(w.find('button[title="Stop terminal"]').exists()).toBe(false)
    // Typing after the exit sends nothing; Close sends no terminal_close.
    term().dataHandler?.('ls\r')
    await w.find('button[title="Close terminal"]').trigger('click')
    await flushPromises()
    expect(callsOf('terminal_write')).toHaveLength(0)
    expect(callsOf('terminal_close')).toHaveLength(0)
    expect(w.emitted('update:visible')).toEqual([[false]])
    // Close resets the emulator completely, behind the output it was given.
    expect(term().written.slice(1)).toEqual([FULL_RESET])
  })

  it('answers output once the emulator has parsed it, and stale messages at once', async () => {
    fakes.state.holdWrites = true
    const w = await mountPanel({ visible: true })
    const first = lastChannel()
    let parsed = false
    void (send({ type: 'output', session_id: 1, data: toBase64('one') }) as Promise<void>).then(
      () => (parsed = true),
    )
    await flushPromises()
    expect(parsed).toBe(false)
    term().parsing[0]()
    await flushPromises()
    expect(parsed).toBe(true)
    // A message of a stopped session is dropped and answered at once.
    await w.find('button[title="Stop terminal"]').trigger('click')
    await flushPromises()
    expect(send({ type: 'output', session_id: 1, data: toBase64('late') }, first)).toBeUndefined()
    expect(send({ type: 'exit', session_id: 1, code: 0 }, first)).toBeUndefined()
    // An emulator that goes away settles what it had not parsed.
    await w.find('button[title="Restart terminal"]').trigger('click')
    await flushPromises()
    let settled = false
    void (send({ type: 'output', session_id: 2, data: toBase64('two') }) as Promise<void>).then(
      () => (settled = true),
    )
    w.unmount()
    wrapper = undefined
    await flushPromises()
    expect(settled).toBe(true)
  })

  it('shows an error message of the session as the status', async () => {
    const w = await mountPanel({ visible: true })
    send({ type: 'error', session_id: 1, message: 'Terminal output failed: boom' })
    await flushPromises()
    expect(status(w)).toBe('Terminal output failed: boom')
  })

  it('closes the session of a start that went stale while it was created', async () => {
    const create = holdCreate()
    const w = await mountPanel({ visible: true })
    expect(status(w)).toBe('Starting...')
    expect(w.find('select').attributes('disabled')).toBeDefined()
    // Typing while starting sends nothing.
    term().dataHandler?.('x')
    await w.find('button[title="Close terminal"]').trigger('click')
    await flushPromises()
    expect(status(w)).toBe('Not started')
    expect(w.emitted('update:visible')).toEqual([[false]])
    create.release(7)
    await flushPromises()
    expect(callsOf('terminal_close').map((call) => call.args)).toEqual([{ sessionId: 7 }])
    expect(status(w)).toBe('Not started')
    expect(callsOf('terminal_write')).toHaveLength(0)
  })

  it('lets an exit that arrives before the create answer win', async () => {
    const create = holdCreate()
    const w = await mountPanel({ visible: true })
    send({ type: 'exit', session_id: 4, code: 3 })
    create.release(4)
    await flushPromises()
    expect(status(w)).toBe('Exited (3)')
    expect(w.find('button[title="Stop terminal"]').exists()).toBe(false)
    term().dataHandler?.('x')
    await flushPromises()
    expect(callsOf('terminal_write')).toHaveLength(0)
  })

  it('drops the messages of a stopped session', async () => {
    const w = await mountPanel({ visible: true })
    const first = lastChannel()
    await w.find('button[title="Stop terminal"]').trigger('click')
    await flushPromises()
    expect(callsOf('terminal_close').map((call) => call.args)).toEqual([{ sessionId: 1 }])
    send({ type: 'output', session_id: 1, data: toBase64('late') }, first)
    send({ type: 'exit', session_id: 1, code: 137 }, first)
    await flushPromises()
    expect(term().written).toHaveLength(0)
    expect(status(w)).toBe('Not started')
  })

  it('shows a failed close on Stop', async () => {
    handlers.terminal_close = () => {
      throw 'Terminal session lock is unavailable'
    }
    const w = await mountPanel({ visible: true })
    await w.find('button[title="Stop terminal"]').trigger('click')
    await flushPromises()
    expect(status(w)).toBe('Terminal session lock is unavailable')
  })

  it('restarts with a fully reset emulator and a new session', async () => {
    const w = await mountPanel({ visible: true })
    send({ type: 'output', session_id: 1, data: toBase64('$ ') })
    await w.find('button[title="Restart terminal"]').trigger('click')
    await flushPromises()
    expect(callsOf('terminal_close').map((call) => call.args)).toEqual([{ sessionId: 1 }])
    expect(callsOf('terminal_create')).toHaveLength(2)
    // The old prompt and modes go with a full reset written behind the old output.
    expect(term().written.slice(1)).toEqual([FULL_RESET])
    expect(status(w)).toBe('Running')
    expect(fakes.state.terminals).toHaveLength(1)
  })

  it('restarts with the chosen shell when the selector changes', async () => {
    const w = await mountPanel({ visible: true, shell: 'default' })
    const select = w.find('select')
    ;(select.element as HTMLSelectElement).value = 'sh'
    await select.trigger('change')
    expect(w.emitted('update:shell')).toEqual([['sh']])
    await w.setProps({ shell: 'sh' })
    await flushPromises()
    const create = callsOf('terminal_create')
    expect(create).toHaveLength(2)
    expect(create[1].args?.shellId).toBe('sh')
  })

  it('follows size changes with a debounced resize', async () => {
    vi.useFakeTimers()
    const w = await mountPanel({ visible: true })
    await flushPromises()
    fakes.state.size = { cols: 100, rows: 40 }
    await w.setProps({ height: 300 })
    await w.setProps({ height: 320 })
    vi.advanceTimersByTime(49)
    expect(callsOf('terminal_resize')).toHaveLength(0)
    vi.advanceTimersByTime(1)
    expect(callsOf('terminal_resize').map((call) => call.args)).toEqual([
      { sessionId: 1, cols: 100, rows: 40 },
    ])
  })

  it('replaces the palette when the theme changes', async () => {
    const w = await mountPanel({ visible: true, theme: 'sepia' })
    expect((term().options.theme as { background: string }).background).toBe('#f6f0e6')
    await w.setProps({ theme: 'dark' })
    expect((term().options.theme as { background: string }).background).toBe('#14171a')
    await w.setProps({ theme: 'unknown' })
    expect((term().options.theme as { background: string }).background).toBe('#14171a')
  })

  it('closes the session and disposes of the emulator when unmounted', async () => {
    const w = await mountPanel({ visible: true })
    const emulator = term()
    w.unmount()
    wrapper = undefined
    await flushPromises()
    expect(callsOf('terminal_close').map((call) => call.args)).toEqual([{ sessionId: 1 }])
    expect(emulator.disposed).toBe(true)
  })
})

describe('TerminalPanel input queue', () => {
  it('cuts a paste into chunks written one at a time, and drops the rest after a failure', async () => {
    const w = await mountPanel({ visible: true })
    const pending: { resolve: () => void; reject: (e: string) => void }[] = []
    handlers.terminal_write = () =>
      new Promise<null>((resolve, reject) => {
        pending.push({ resolve: () => resolve(null), reject })
      })
    term().dataHandler?.('a'.repeat(40_000))
    await flushPromises()
    expect(callsOf('terminal_write')).toHaveLength(1)
    pending[0].resolve()
    await flushPromises()
    expect(callsOf('terminal_write')).toHaveLength(2)
    pending[1].reject('Failed to write to terminal: Input/output error (os error 5)')
    await flushPromises()
    expect(writtenText().map((text) => text.length)).toEqual([16_384, 16_384])
    expect(status(w)).toBe('Failed to write to terminal: Input/output error (os error 5)')
    expect(w.find('.terminal-status').classes()).toContain('running')
    // Later input is still sent.
    handlers.terminal_write = () => null
    term().dataHandler?.('ls\r')
    await flushPromises()
    expect(writtenText().slice(2)).toEqual(['ls\r'])
  })

  it('sends all three chunks of a 40,000-byte paste in order', async () => {
    await mountPanel({ visible: true })
    const paste = 'x'.repeat(16_384) + 'y'.repeat(16_384) + 'z'.repeat(7_232)
    term().dataHandler?.(paste)
    term().binaryHandler?.('\x1b\xff')
    await flushPromises()
    const chunks = callsOf('terminal_write').map((call) => atob(String(call.args?.data)))
    expect(chunks.map((chunk) => chunk.length)).toEqual([16_384, 16_384, 7_232, 2])
    expect(chunks.slice(0, 3).join('')).toBe(paste)
    expect(chunks[3]).toBe('\x1b\xff')
    expect(callsOf('terminal_write').every((call) => call.args?.sessionId === 1)).toBe(true)
  })
})

describe('TerminalPanel Codex launch', () => {
  const contextPath = '/work/.lyrnox/codex-context.md'
  const prompt = `Please read the Lyrnox context file at "${contextPath}" before responding.\r`

  it('opens the panel, starts a session and types the agent command, then the prompt', async () => {
    vi.useFakeTimers()
    const w = await mountPanel({ codexContextPath: contextPath })
    await w.find('button.codex-launch').trigger('click')
    expect(w.emitted('update:visible')).toEqual([[true]])
    await w.setProps({ visible: true })
    await flushPromises()
    expect(callsOf('terminal_create')).toHaveLength(1)
    expect(writtenText()).toEqual(['codex\r'])
    expect(w.find('button.codex-sync').exists()).toBe(true)
    vi.advanceTimersByTime(1500)
    await flushPromises()
    expect(writtenText()).toEqual(['codex\r', prompt])
    // Pressed again in Codex mode: only the prompt again.
    await w.find('button.codex-launch').trigger('click')
    await flushPromises()
    expect(writtenText()).toEqual(['codex\r', prompt, prompt])
    // A Sync that wrote the file: the prompt again.
    await w.find('button.codex-sync').trigger('click')
    expect(w.emitted('sync-codex-context')).toHaveLength(1)
    await w.setProps({ codexContextRequest: 1 })
    await flushPromises()
    expect(writtenText()).toEqual(['codex\r', prompt, prompt, prompt])
  })

  it('ends Codex mode when the echo and a prompt come back within the delay', async () => {
    vi.useFakeTimers()
    const w = await mountPanel({ visible: true, codexContextPath: contextPath })
    await flushPromises()
    await w.find('button.codex-launch').trigger('click')
    await flushPromises()
    send({ type: 'output', session_id: 1, data: toBase64('codex\r\n') })
    send({ type: 'output', session_id: 1, data: toBase64('bash: codex: command not found\r\n') })
    send({ type: 'output', session_id: 1, data: toBase64('user@host:~$ ') })
    await flushPromises()
    expect(w.find('button.codex-sync').exists()).toBe(false)
    vi.advanceTimersByTime(5000)
    await flushPromises()
    expect(writtenText()).toEqual(['codex\r'])
  })

  it('takes a prompt line as the end only after the echo or the delay, and never a lone "$"', async () => {
    vi.useFakeTimers()
    const w = await mountPanel({ visible: true, codexContextPath: contextPath })
    await flushPromises()
    await w.find('button.codex-launch').trigger('click')
    await flushPromises()
    // Before the echo and the delay a prompt line does not count.
    send({ type: 'output', session_id: 1, data: toBase64('user@host:~$ ') })
    expect(w.find('button.codex-sync').exists()).toBe(true)
    vi.advanceTimersByTime(1500)
    await flushPromises()
    send({ type: 'output', session_id: 1, data: toBase64('$\r\n') })
    expect(w.find('button.codex-sync').exists()).toBe(true)
    send({ type: 'output', session_id: 1, data: toBase64('\r\nuser@host:~$ ') })
    await flushPromises()
    expect(w.find('button.codex-sync').exists()).toBe(false)
    expect(writtenText()).toEqual(['codex\r', prompt])
  })

  it('types the command but never the prompt without a context file', async () => {
    vi.useFakeTimers()
    const w = await mountPanel({ visible: true, codexContextPath: '' })
    await flushPromises()
    await w.find('button.codex-launch').trigger('click')
    vi.advanceTimersByTime(1500)
    await flushPromises()
    expect(writtenText()).toEqual(['codex\r'])
  })

  it('does nothing when the start fails', async () => {
    handlers.terminal_create = () => {
      throw 'No supported shell was found'
    }
    const w = await mountPanel({ visible: true })
    await w.find('button.codex-launch').trigger('click')
    await flushPromises()
    expect(callsOf('terminal_write')).toHaveLength(0)
    expect(w.find('button.codex-sync').exists()).toBe(false)
  })

  it('leaves Codex mode on exit, and drops a queued prompt', async () => {
    vi.useFakeTimers()
    const w = await mountPanel({ visible: true, codexContextPath: contextPath })
    await flushPromises()
    await w.find('button.codex-launch').trigger('click')
    await flushPromises()
    send({ type: 'exit', session_id: 1, code: 0 })
    vi.advanceTimersByTime(1500)
    await flushPromises()
    expect(w.find('button.codex-sync').exists()).toBe(false)
    expect(writtenText()).toEqual(['codex\r'])
  })
})

describe('TerminalPanel height drag', () => {
  async function drag(windowHeight: number, fromY: number, toY: number) {
    Object.defineProperty(window, 'innerHeight', { value: windowHeight, configurable: true })
    const w = await mountPanel({ visible: true, height: 260 })
    const handle = w.find('.terminal-resize-handle')
    handle.element.dispatchEvent(new PointerEvent('pointerdown', { clientY: fromY, cancelable: true }))
    expect(document.documentElement.classList.contains('is-resizing-terminal')).toBe(true)
    window.dispatchEvent(new PointerEvent('pointermove', { clientY: toY }))
    window.dispatchEvent(new PointerEvent('pointerup', { clientY: toY }))
    expect(document.documentElement.classList.contains('is-resizing-terminal')).toBe(false)
    window.dispatchEvent(new PointerEvent('pointermove', { clientY: 0 }))
    return w.emitted('update:height')
  }

  it.each([
    [700, 600, 0, 520],
    [700, 600, 550.4, 310],
    [700, 100, 700, 160],
    [300, 250, 0, 180],
  ])('in a %d px window from y %d to %d gives %d', async (windowHeight, fromY, toY, height) => {
    expect(await drag(windowHeight, fromY, toY)).toEqual([[height]])
  })
})
