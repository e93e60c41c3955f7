// The terminal panel's shells and sessions: listing, start, output, exit, stop, restart, size
// and theme.

import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { fakes } from './terminalFakes'
import {
  handlers,
  decoder,
  toBase64,
  callsOf,
  mountPanel,
  unmountPanel,
  status,
  lastChannel,
  send,
  FULL_RESET,
  term,
  holdCreate,
} from './terminalPanelHarness'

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
    unmountPanel()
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
    await mountPanel({ visible: true })
    const emulator = term()
    unmountPanel()
    await flushPromises()
    expect(callsOf('terminal_close').map((call) => call.args)).toEqual([{ sessionId: 1 }])
    expect(emulator.disposed).toBe(true)
  })
})
