// The terminal panel's input: the queue of writes, the coding agent's launch and the height
// drag.

import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import {
  handlers,
  toBase64,
  callsOf,
  writtenText,
  mountPanel,
  status,
  send,
  term,
} from './terminalPanelHarness'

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
    // The command waits for the new shell's first output, its prompt.
    expect(writtenText()).toEqual([])
    send({ type: 'output', session_id: 1, data: toBase64('user@host:~$ ') })
    await flushPromises()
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

  it('types the command into a shell it started only after the shell printed its prompt', async () => {
    vi.useFakeTimers()
    const w = await mountPanel({ codexContextPath: contextPath })
    await w.find('button.codex-launch').trigger('click')
    await w.setProps({ visible: true })
    await flushPromises()
    send({ type: 'output', session_id: 1, data: toBase64('user@host:~$ ') })
    await flushPromises()
    // The echo, then the agent: the prompt that came first does not end Codex mode.
    send({ type: 'output', session_id: 1, data: toBase64('codex\r\nagent ready\r\n') })
    vi.advanceTimersByTime(1500)
    await flushPromises()
    expect(w.find('button.codex-sync').exists()).toBe(true)
    expect(writtenText()).toEqual(['codex\r', prompt])
  })

  it('types the command after the delay when a shell it started prints nothing', async () => {
    vi.useFakeTimers()
    const w = await mountPanel({ codexContextPath: contextPath })
    await w.find('button.codex-launch').trigger('click')
    await w.setProps({ visible: true })
    await flushPromises()
    expect(writtenText()).toEqual([])
    vi.advanceTimersByTime(1500)
    await flushPromises()
    expect(writtenText()).toEqual(['codex\r'])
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
