// The carrier of the desktop window: calls go through the door that the window gives its own
// page (window.__lyrnoxNative), whose promise settles with the answer's value (the bytes of a
// byte answer as a Uint8Array) or the rejection text; channel messages and window events
// arrive through window.__lyrnoxIpc.

import type { DragDropEvent } from './index'

export interface DesktopCarrier {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>
  openChannel(handler: (message: unknown) => unknown): number
  listenDragDrop(handler: (event: DragDropEvent) => void): Promise<() => void>
}

export const DRAG_EVENTS = {
  enter: 'lyrnox://drag-enter',
  over: 'lyrnox://drag-over',
  drop: 'lyrnox://drag-drop',
  leave: 'lyrnox://drag-leave',
} as const

declare global {
  interface Window {
    __lyrnoxNative?: { call(text: string): Promise<unknown> }
    __lyrnoxIpc?: {
      channel(batch: [number, unknown][]): Promise<null> | null
      event(handlers: number[], event: string, payload: unknown): void
    }
  }
}

// The embedded page, or in a development build the development server's page shown by the
// window (whose web process gives it the door there too).
export function isDesktopPage(): boolean {
  if (typeof window === 'undefined') return false
  if (window.location.protocol === 'lyrnox:') return true
  return import.meta.env.DEV && window.location.port === '1420'
}

function isThenable(value: unknown): value is PromiseLike<unknown> {
  return typeof (value as PromiseLike<unknown> | null)?.then === 'function'
}

export function createDesktopCarrier(): DesktopCarrier {
  const channels = new Map<number, (message: unknown) => unknown>()
  const eventHandlers = new Map<number, (event: { event: string; id: number; payload: unknown }) => void>()
  let nextCall = 1
  let nextChannel = 1
  let nextHandler = 1

  window.__lyrnoxIpc = {
    // Settles once every handler has taken its message up (at once when none answers a
    // promise); the native side then counts the batch as delivered.
    channel(batch) {
      let waits: PromiseLike<unknown>[] | null = null
      for (const [id, message] of batch) {
        const taken = channels.get(id)?.(message)
        if (isThenable(taken)) (waits ??= []).push(taken)
      }
      return waits ? Promise.allSettled(waits).then(() => null) : null
    },
    event(handlers, event, payload) {
      for (const id of handlers) eventHandlers.get(id)?.({ event, id, payload })
    },
  }

  function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    const door = window.__lyrnoxNative
    if (!door) return Promise.reject('The native side is not connected')
    let json: string
    try {
      json = JSON.stringify(args)
    } catch (error) {
      return Promise.reject(String(error))
    }
    return door.call(`${nextCall++}\n${command}\n${json}`) as Promise<T>
  }

  async function listen(
    event: string,
    handler: (event: { event: string; id: number; payload: unknown }) => void,
  ): Promise<() => Promise<void>> {
    const id = nextHandler++
    eventHandlers.set(id, handler)
    try {
      await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: id })
    } catch (error) {
      eventHandlers.delete(id)
      throw error
    }
    return async () => {
      eventHandlers.delete(id)
      await invoke('plugin:event|unlisten', { event, eventId: id })
    }
  }

  return {
    invoke,
    openChannel(handler) {
      const id = nextChannel++
      channels.set(id, handler)
      return id
    },
    async listenDragDrop(handler) {
      type Payload = { paths?: string[]; position?: { x: number; y: number } }
      const position = (payload: unknown) => {
        const p = (payload as Payload | null)?.position
        return { x: p?.x ?? 0, y: p?.y ?? 0 }
      }
      const paths = (payload: unknown) => (payload as Payload | null)?.paths ?? []
      const stops = await Promise.all([
        listen(DRAG_EVENTS.enter, (e) =>
          handler({ type: 'enter', paths: paths(e.payload), position: position(e.payload) }),
        ),
        listen(DRAG_EVENTS.over, (e) => handler({ type: 'over', position: position(e.payload) })),
        listen(DRAG_EVENTS.drop, (e) =>
          handler({ type: 'drop', paths: paths(e.payload), position: position(e.payload) }),
        ),
        listen(DRAG_EVENTS.leave, () => handler({ type: 'leave' })),
      ])
      return () => {
        for (const stop of stops) stop().catch(() => {})
      }
    },
  }
}
