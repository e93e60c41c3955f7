// The panel's shell session on the native side: start, stop, the session's channel messages
// and the input queue that every write of input goes through.

import { nextTick, ref } from 'vue'
import { Channel, invoke } from '../../native'
import { base64ToBytes, bytesToBase64, chunkBytes, createSerialQueue } from './bytes'
import type { TerminalEmulator } from './useTerminalEmulator'

// One message of a session's channel: "output" with data, "exit" with code, "error" with
// message.
interface TerminalEvent {
  type: string
  session_id: number
  data?: string
  code?: number
  message?: string
}

export interface SessionHooks {
  emulator: TerminalEmulator
  shell(): string
  cwd(): string
  // Output of the live session, once it went to the emulator.
  output(bytes: Uint8Array): void
  // The session ended, failed to start or was stopped.
  ended(): void
  // Whether input meant only for the coding agent may still go.
  agentInputAllowed(): boolean
}

export type TerminalSession = ReturnType<typeof useTerminalSession>

function errorStatus(error: unknown): string {
  return String(error)
}

export function useTerminalSession(hooks: SessionHooks) {
  const { emulator } = hooks
  const status = ref('Not started')
  const running = ref(false)
  const starting = ref(false)
  let sessionId: number | null = null
  // Every start, stop and unmount begins a new generation; older starts and channels are stale.
  let startCounter = 0
  const enqueueJob = createSerialQueue()

  async function start(clear = false): Promise<void> {
    if (starting.value || running.value) return
    starting.value = true
    status.value = 'Starting...'
    const generation = ++startCounter
    const started = { ended: false }
    try {
      await nextTick()
      emulator.ensure()
      emulator.fitNow()
      const term = emulator.current()
      if (!term || term.cols < 2 || term.rows < 2) {
        throw new Error('Terminal panel is too small')
      }
      if (clear) emulator.reset()
      const channel = new Channel<TerminalEvent>()
      // The answer tells the native side when the emulator has taken the message up.
      channel.onmessage = (message) => onEvent(generation, started, message)
      const id = await invoke<number>('terminal_create', {
        shellId: hooks.shell(),
        cwd: hooks.cwd(),
        cols: term.cols,
        rows: term.rows,
        onEvent: channel,
      })
      if (startCounter !== generation) {
        invoke('terminal_close', { sessionId: id }).catch(() => {})
        return
      }
      if (!started.ended) {
        sessionId = id
        running.value = true
        status.value = 'Running'
        emulator.focus()
      }
    } catch (error) {
      status.value = errorStatus(error)
      running.value = false
      hooks.ended()
      sessionId = null
    } finally {
      starting.value = false
    }
  }

  // Settles, for an "output" message, once the emulator has parsed its bytes.
  function onEvent(
    generation: number,
    started: { ended: boolean },
    message: TerminalEvent,
  ): Promise<void> | undefined {
    if (startCounter !== generation) return undefined
    if (message.type === 'output') {
      const bytes = base64ToBytes(String(message.data ?? ''))
      const parsed = emulator.write(bytes)
      hooks.output(bytes)
      return parsed
    }
    started.ended = true
    running.value = false
    hooks.ended()
    sessionId = null
    status.value = message.type === 'exit' ? `Exited (${message.code})` : String(message.message)
    return undefined
  }

  function inputAllowed(id: number | null, agentOnly: boolean): boolean {
    return (
      id !== null &&
      id === sessionId &&
      running.value &&
      (!agentOnly || hooks.agentInputAllowed())
    )
  }

  // Input for the live session, written in order after the input enqueued before it;
  // `agentOnly` input is dropped once the coding agent is no longer running.
  function enqueueInput(bytes: Uint8Array, agentOnly = false): void {
    const id = sessionId
    if (!inputAllowed(id, agentOnly)) return
    const chunks = chunkBytes(bytes)
    void enqueueJob(async () => {
      for (const chunk of chunks) {
        if (!inputAllowed(id, agentOnly)) return
        try {
          await invoke('terminal_write', { sessionId: id, data: bytesToBase64(chunk) })
        } catch (error) {
          status.value = errorStatus(error)
          return
        }
      }
    })
  }

  function resize(cols: number, rows: number): void {
    if (sessionId !== null) {
      invoke('terminal_resize', { sessionId, cols, rows }).catch(() => {})
    }
  }

  async function stop(): Promise<void> {
    const id = sessionId
    startCounter += 1
    sessionId = null
    running.value = false
    hooks.ended()
    status.value = 'Not started'
    if (id !== null) {
      try {
        await invoke('terminal_close', { sessionId: id })
      } catch (error) {
        status.value = errorStatus(error)
      }
    }
  }

  async function restart(): Promise<void> {
    await stop()
    await start(true)
  }

  // The panel goes away: starts under way turn stale and the live session is closed.
  function dispose(): void {
    startCounter += 1
    if (sessionId !== null) invoke('terminal_close', { sessionId }).catch(() => {})
  }

  function showError(error: unknown): void {
    status.value = errorStatus(error)
  }

  return {
    status,
    running,
    starting,
    start,
    stop,
    restart,
    enqueueInput,
    resize,
    dispose,
    showError,
  }
}
