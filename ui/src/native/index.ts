// The interface's one door to the native side: commands, channels, dialogs and window
// events. Components import from here and never from the carrier underneath.

import { createDesktopCarrier, isDesktopPage } from './desktop'

export type { DirectoryEntry, OfficePreview, TextSegment } from './types'

export interface DragDropPosition {
  x: number
  y: number
}

export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: DragDropPosition }
  | { type: 'over'; position: DragDropPosition }
  | { type: 'drop'; paths: string[]; position: DragDropPosition }
  | { type: 'leave' }

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface OpenDialogOptions {
  directory?: boolean
  multiple?: boolean
  title?: string
  defaultPath?: string
}

export interface SaveDialogOptions {
  title?: string
  defaultPath?: string
  filters?: DialogFilter[]
}

export interface MessageDialogOptions {
  title?: string
  kind?: 'info' | 'warning' | 'error'
}

type Carrier = {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>
  openChannel(handler: (message: unknown) => unknown): number
  listenDragDrop(handler: (event: DragDropEvent) => void): Promise<() => void>
}

function notConnected(): never {
  throw new Error('The native side is not connected')
}

// Replaced by the desktop carrier when the page runs in the app window.
let carrier: Carrier = {
  invoke: () => Promise.reject(new Error('The native side is not connected')),
  openChannel: notConnected,
  listenDragDrop: () => Promise.resolve(() => {}),
}

export function setCarrier(next: Carrier): void {
  carrier = next
}

declare global {
  interface Window {
    // Defined by the test build of the window only: its end-to-end harness calls commands and
    // opens channels through the page's own carrier.
    __lyrnoxTestHook?: (carrier: Carrier) => void
  }
}

if (isDesktopPage()) {
  const desktop = createDesktopCarrier()
  setCarrier(desktop)
  window.__lyrnoxTestHook?.(desktop)
}

// Calls a native command; resolves with its JSON answer, rejects with its error text.
// read_binary_file answers a Uint8Array of the file's bytes.
export function invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  return carrier.invoke<T>(command, args)
}

// A channel from the native side to the page. Pass the channel itself as a command argument;
// it travels as "__CHANNEL__:<id>". A handler may answer a promise: the native side counts
// the message as taken up when it settles (the terminal paces its output by this).
export class Channel<T = unknown> {
  readonly id: number
  onmessage: (message: T) => void | PromiseLike<void> = () => {}

  constructor() {
    this.id = carrier.openChannel((message) => this.onmessage(message as T))
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`
  }
}

export const dialog = {
  // The file or folder picker: the chosen path(s), or null when cancelled.
  open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
    return carrier.invoke('plugin:dialog|open', { options })
  },
  // The save dialog: the chosen path, or null when cancelled.
  save(options: SaveDialogOptions = {}): Promise<string | null> {
    return carrier.invoke('plugin:dialog|save', { options })
  },
  message(message: string, options: MessageDialogOptions = {}): Promise<void> {
    return carrier.invoke('plugin:dialog|message', { message, ...options })
  },
  ask(message: string, options: MessageDialogOptions = {}): Promise<boolean> {
    return carrier.invoke('plugin:dialog|ask', { message, ...options })
  },
  confirm(message: string, options: MessageDialogOptions = {}): Promise<boolean> {
    return carrier.invoke('plugin:dialog|confirm', { message, ...options })
  },
}

// Subscribes to the window's drag-and-drop events (positions in physical pixels);
// resolves with the function that ends the subscription.
export function onDragDrop(handler: (event: DragDropEvent) => void): Promise<() => void> {
  return carrier.listenDragDrop(handler)
}

// The platform the interface was built for (the agent command differs per platform).
export const platform: 'linux' | 'windows' = 'linux'
