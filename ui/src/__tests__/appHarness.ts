// The App tests' bench: the native commands answered from a table of handlers that a test may
// replace, the drop subscription captured, and App mounted with its three panes stubbed. Each
// test file mocks invoke and onDragDrop of '../native' and calls useAppBench() once.
import { afterEach, beforeEach, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { invoke, onDragDrop, type DragDropEvent } from '../native'
import App from '../App.vue'

export const invokeMock = vi.mocked(invoke)
export const onDragDropMock = vi.mocked(onDragDrop)

type Handler = (args: Record<string, unknown>) => unknown
export let handlers: Record<string, Handler>
export let dropHandler: ((event: DragDropEvent) => void) | undefined
export const stopDragDrop = vi.fn()
let wrapper: VueWrapper | undefined

export function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

export const segment = (content: string, extra: Record<string, unknown> = {}) => ({
  content,
  offset: 0,
  previous_offset: 0,
  next_offset: content.length,
  total_bytes: content.length,
  segment_bytes: content.length,
  segment_index: 1,
  total_segments: 1,
  is_large: false,
  eof: true,
  encoding: 'utf-8',
  detected_encoding: 'utf-8',
  had_errors: false,
  ...extra,
})

export const calls = (command: string) =>
  invokeMock.mock.calls.filter(([name]) => name === command).map(([, args]) => args)

export function useAppBench() {
  beforeEach(() => {
    window.innerHeight = 700
    window.innerWidth = 1100
    invokeMock.mockReset()
    handlers = {
      load_state: () => Promise.reject('No such file or directory (os error 2)'),
      save_state: () => null,
      write_codex_context: (args) => `${args.workspace}/.lyrnox/codex-context.md`,
      get_file_size: () => 10,
      read_text_segment: (args) => segment(`text of ${args.path}`),
      read_text_document: (args) => segment(`whole ${args.path}`),
      read_office_document: (args) => ({ content: `<p>${args.path}</p>`, format: 'docx', truncated: false }),
      get_parent_dir: (args) => String(args.path).slice(0, String(args.path).lastIndexOf('/')),
      list_directory_entries: () => [],
      is_directory: (args) => !String(args.path).includes('.'),
    }
    invokeMock.mockImplementation(async (command: string, args?: Record<string, unknown>) => {
      const handler = handlers[command]
      if (!handler) throw `unexpected command ${command}`
      return handler(args ?? {})
    })
    dropHandler = undefined
    stopDragDrop.mockReset()
    onDragDropMock.mockReset()
    onDragDropMock.mockImplementation(async (handler) => {
      dropHandler = handler
      return stopDragDrop
    })
  })

  afterEach(() => {
    wrapper?.unmount()
    wrapper = undefined
    vi.useRealTimers()
  })
}

export async function mountApp() {
  wrapper = mount(App, {
    global: { stubs: { Sidebar: true, PreviewPane: true, TerminalPanel: true } },
  })
  await flushPromises()
  return wrapper
}

export const sidebar = (w: VueWrapper) => w.findComponent({ name: 'Sidebar' })
export const preview = (w: VueWrapper) => w.findComponent({ name: 'PreviewPane' })
export const terminal = (w: VueWrapper) => w.findComponent({ name: 'TerminalPanel' })

export async function select(w: VueWrapper, path: string) {
  sidebar(w).vm.$emit('select', path)
  await flushPromises()
}

export function lastSavedState() {
  const saves = calls('save_state')
  return (saves[saves.length - 1] as { state: Record<string, unknown> }).state
}

export function unmountApp() {
  wrapper?.unmount()
  wrapper = undefined
}
