import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'

vi.mock(import('../native'), async (importOriginal) => ({
  ...(await importOriginal()),
  invoke: vi.fn(),
  onDragDrop: vi.fn(),
}))

import { invoke, onDragDrop, type DragDropEvent } from '../native'
import App from '../App.vue'

const invokeMock = vi.mocked(invoke)
const onDragDropMock = vi.mocked(onDragDrop)

type Handler = (args: Record<string, unknown>) => unknown
let handlers: Record<string, Handler>
let dropHandler: ((event: DragDropEvent) => void) | undefined
const stopDragDrop = vi.fn()
let wrapper: VueWrapper | undefined

function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

const segment = (content: string, extra: Record<string, unknown> = {}) => ({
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

const calls = (command: string) =>
  invokeMock.mock.calls.filter(([name]) => name === command).map(([, args]) => args)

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

async function mountApp() {
  wrapper = mount(App, {
    global: { stubs: { Sidebar: true, PreviewPane: true, TerminalPanel: true } },
  })
  await flushPromises()
  return wrapper
}

const sidebar = (w: VueWrapper) => w.findComponent({ name: 'Sidebar' })
const preview = (w: VueWrapper) => w.findComponent({ name: 'PreviewPane' })
const terminal = (w: VueWrapper) => w.findComponent({ name: 'TerminalPanel' })

async function select(w: VueWrapper, path: string) {
  sidebar(w).vm.$emit('select', path)
  await flushPromises()
}

function lastSavedState() {
  const saves = calls('save_state')
  return (saves[saves.length - 1] as { state: Record<string, unknown> }).state
}

describe('App start-up', () => {
  it('keeps the initial settings when there is no stored state', async () => {
    const w = await mountApp()
    expect(w.find('.app-layout').classes()).toEqual(expect.arrayContaining(['app-layout', 'theme-light']))
    expect(sidebar(w).props()).toEqual({ currentDir: '', selectedPath: '', collapsed: false })
    expect(sidebar(w).attributes('style')).toContain('--sidebar-width: 240px')
    expect(preview(w).props()).toMatchObject({
      content: '',
      filePath: '',
      fileName: '',
      imagePaths: [],
      imageIndex: -1,
      imageCount: 0,
      textSegment: null,
      textSegmentLoading: false,
      textEncoding: 'auto',
      textDetectedEncoding: '',
      zoom: 100,
      readingTheme: 'light',
      readingWidth: 'standard',
      readingWrap: false,
      documentView: 'rendered',
    })
    expect(terminal(w).props()).toEqual({
      visible: false,
      height: 260,
      cwd: '',
      shell: 'default',
      theme: 'light',
      codexContextPath: '',
      codexContextRequest: 0,
    })
    expect(terminal(w).attributes('style')).toBeUndefined()
    expect(calls('save_state')).toHaveLength(0)
    expect(onDragDropMock).toHaveBeenCalledTimes(1)
  })

  it('restores the settings, the workspace and the file, then subscribes, saving nothing', async () => {
    const read = deferred<unknown>()
    handlers.load_state = () => ({
      current_dir: 'C:\\work\\',
      selected_file: 'notes\\a.md',
      zoom: 130,
      reading_theme: 'dark',
      reading_width: 'wide',
      reading_wrap: true,
      document_view: 'source',
      sidebar_collapsed: false,
      sidebar_width: 300,
      text_encoding: 'gbk',
      terminal_height: 1000,
      terminal_shell: 'zsh',
    })
    handlers.read_text_segment = () => read.promise
    const w = await mountApp()
    expect(calls('read_text_segment')).toEqual([
      { path: 'C:\\work/notes\\a.md', offset: 0, segmentBytes: 1_048_576, encoding: 'gbk' },
    ])
    expect(onDragDropMock).not.toHaveBeenCalled()
    read.resolve(segment('# restored'))
    await flushPromises()
    expect(onDragDropMock).toHaveBeenCalledTimes(1)
    expect(preview(w).props()).toMatchObject({
      content: '# restored',
      filePath: 'C:\\work/notes\\a.md',
      fileName: 'a.md',
      zoom: 130,
      readingTheme: 'dark',
      readingWidth: 'wide',
      readingWrap: true,
      documentView: 'source',
      textEncoding: 'gbk',
    })
    expect(w.find('.app-layout').classes()).toContain('theme-dark')
    expect(sidebar(w).props('currentDir')).toBe('C:\\work\\')
    expect(sidebar(w).attributes('style')).toContain('--sidebar-width: 300px')
    expect(terminal(w).props()).toMatchObject({ height: 520, shell: 'zsh', cwd: 'C:\\work\\', theme: 'dark' })
    expect(calls('save_state')).toHaveLength(0)
  })

  it('ignores a stored file without a stored workspace', async () => {
    handlers.load_state = () => ({ current_dir: '', selected_file: '/w/a.md', zoom: 0 })
    const w = await mountApp()
    expect(calls('get_file_size')).toHaveLength(0)
    expect(preview(w).props('filePath')).toBe('')
    expect(preview(w).props('zoom')).toBe(100)
  })
})

describe('loading a document', () => {
  it('reads a small text file in one piece and a large one in parts', async () => {
    const w = await mountApp()
    await select(w, '/w/small.md')
    expect(calls('read_text_segment').pop()).toEqual({
      path: '/w/small.md',
      offset: 0,
      segmentBytes: 1_048_576,
      encoding: null,
    })
    expect(preview(w).props()).toMatchObject({ content: 'text of /w/small.md', textSegment: null })
    expect(lastSavedState()).toMatchObject({ selectedFile: '/w/small.md' })

    handlers.get_file_size = () => 1_048_577
    handlers.read_text_segment = (args) =>
      segment(`part at ${args.offset}`, { is_large: true, detected_encoding: 'gb18030', offset: args.offset })
    await select(w, '/w/big.log')
    expect(calls('read_text_segment').pop()).toMatchObject({ segmentBytes: 393_216, encoding: null })
    expect(preview(w).props('textSegment')).toMatchObject({ is_large: true })
    expect(preview(w).props('textDetectedEncoding')).toBe('gb18030')

    // later parts in the detected encoding; a return to the start detects afresh
    preview(w).vm.$emit('navigate:text-segment', 393_216)
    await flushPromises()
    expect(calls('read_text_segment').pop()).toMatchObject({ offset: 393_216, encoding: 'gb18030' })
    expect(preview(w).props('content')).toBe('part at 393216')
    preview(w).vm.$emit('navigate:text-segment', -5)
    await flushPromises()
    expect(calls('read_text_segment').pop()).toMatchObject({ offset: 0, encoding: null })
  })

  it('chooses the command by kind and sets the loading flag for text, EPUB and Office reads', async () => {
    const w = await mountApp()
    const office = deferred<unknown>()
    handlers.read_office_document = () => office.promise
    sidebar(w).vm.$emit('select', '/w/report.docx')
    await flushPromises()
    expect(preview(w).props('textSegmentLoading')).toBe(true)
    office.resolve({ content: '<table></table>', format: 'docx', truncated: false })
    await flushPromises()
    expect(preview(w).props()).toMatchObject({ content: '<table></table>', textSegmentLoading: false })

    const other = deferred<unknown>()
    handlers.read_text_document = () => other.promise
    sidebar(w).vm.$emit('select', '/w/LICENSE')
    await flushPromises()
    expect(calls('read_text_document').pop()).toEqual({ path: '/w/LICENSE', encoding: null })
    expect(preview(w).props('textSegmentLoading')).toBe(false)
    other.resolve(segment('license text'))
    await flushPromises()
    expect(preview(w).props('content')).toBe('license text')

    await select(w, '/w/page.htm')
    expect(calls('read_text_document').pop()).toEqual({ path: '/w/page.htm', encoding: null })
    await select(w, '/w/book.epub')
    expect(calls('read_text_document').pop()).toEqual({ path: '/w/book.epub', encoding: null })

    const before = invokeMock.mock.calls.length
    await select(w, '/w/paper.pdf')
    expect(invokeMock.mock.calls.slice(before).map(([name]) => name)).toEqual(['save_state'])
    expect(preview(w).props()).toMatchObject({ content: '', filePath: '/w/paper.pdf', imagePaths: [] })
  })

  it('puts the error into the content', async () => {
    const w = await mountApp()
    handlers.read_office_document = () => Promise.reject('Office document is too large')
    await select(w, '/w/a.xlsx')
    expect(preview(w).props('content')).toBe('> Failed to preview Office document: Office document is too large')
    handlers.get_file_size = () => Promise.reject('Failed to read metadata /w/a.md: gone')
    await select(w, '/w/a.md')
    expect(preview(w).props()).toMatchObject({
      content: '> Error reading file: Failed to read metadata /w/a.md: gone',
      textSegment: null,
      textDetectedEncoding: '',
      textSegmentLoading: false,
    })
  })

  it('drops the answer of an earlier selection, whichever answers first', async () => {
    const w = await mountApp()
    const first = deferred<unknown>()
    const second = deferred<unknown>()
    handlers.read_text_segment = (args) => (args.path === '/w/one.md' ? first.promise : second.promise)
    sidebar(w).vm.$emit('select', '/w/one.md')
    await flushPromises()
    sidebar(w).vm.$emit('select', '/w/two.md')
    await flushPromises()
    second.resolve(segment('two'))
    await flushPromises()
    expect(preview(w).props('textSegmentLoading')).toBe(false)
    first.resolve(segment('one'))
    await flushPromises()
    expect(preview(w).props()).toMatchObject({ content: 'two', filePath: '/w/two.md', textSegmentLoading: false })
  })

  it('keeps the preview empty when the workspace changes during a load', async () => {
    const w = await mountApp()
    const read = deferred<unknown>()
    handlers.read_text_segment = () => read.promise
    sidebar(w).vm.$emit('select', '/w/big.txt')
    await flushPromises()
    sidebar(w).vm.$emit('update:dir', '/other')
    await flushPromises()
    read.resolve(segment('late', { is_large: true }))
    await flushPromises()
    expect(preview(w).props()).toMatchObject({
      content: '',
      filePath: '',
      textSegment: null,
      textSegmentLoading: false,
    })
    expect(lastSavedState()).toMatchObject({ currentDir: '/other', selectedFile: '' })
  })

  it('reads the open file again from the start when it is selected again', async () => {
    const w = await mountApp()
    await select(w, '/w/a.md')
    await select(w, '/w/a.md')
    expect(calls('read_text_segment')).toEqual([
      { path: '/w/a.md', offset: 0, segmentBytes: 1_048_576, encoding: null },
      { path: '/w/a.md', offset: 0, segmentBytes: 1_048_576, encoding: null },
    ])
  })

  it('reloads the open file in the chosen encoding and saves', async () => {
    const w = await mountApp()
    await select(w, '/w/a.txt')
    const saves = calls('save_state').length
    preview(w).vm.$emit('update:text-encoding', 'big5')
    await flushPromises()
    expect(calls('read_text_segment').pop()).toMatchObject({ path: '/w/a.txt', encoding: 'big5' })
    expect(calls('save_state')).toHaveLength(saves + 1)
    expect(lastSavedState()).toMatchObject({ textEncoding: 'big5' })
  })
})

describe('images', () => {
  beforeEach(() => {
    handlers.list_directory_entries = () => [
      { name: 'sub.png', path: '/w/sub.png', is_dir: true, readable: false },
      { name: 'a.png', path: '/w/a.png', is_dir: false, readable: false },
      { name: 'b.txt', path: '/w/b.txt', is_dir: false, readable: true },
      { name: 'c.JPG', path: '/w/c.JPG', is_dir: false, readable: false },
      { name: 'd.gif', path: '/w/d.gif', is_dir: false, readable: false },
    ]
  })

  it('lists the folder images and steps through them with wrap-around', async () => {
    const w = await mountApp()
    await select(w, '/w/a.png')
    expect(preview(w).props()).toMatchObject({
      imagePaths: ['/w/a.png', '/w/c.JPG', '/w/d.gif'],
      imageIndex: 0,
      imageCount: 3,
      content: '',
    })
    preview(w).vm.$emit('navigate:image', -1)
    await flushPromises()
    expect(preview(w).props()).toMatchObject({ filePath: '/w/d.gif', imageIndex: 2 })
    expect(lastSavedState()).toMatchObject({ selectedFile: '/w/d.gif' })
    preview(w).vm.$emit('navigate:image', 1)
    await flushPromises()
    expect(preview(w).props('filePath')).toBe('/w/a.png')
  })

  it('does nothing with a single image and shows the image alone when the list fails', async () => {
    const w = await mountApp()
    handlers.get_parent_dir = () => Promise.reject('no parent')
    await select(w, '/w/a.png')
    expect(preview(w).props('imagePaths')).toEqual(['/w/a.png'])
    const saves = calls('save_state').length
    preview(w).vm.$emit('navigate:image', 1)
    await flushPromises()
    expect(preview(w).props('filePath')).toBe('/w/a.png')
    expect(calls('save_state')).toHaveLength(saves)
  })
})

describe('settings events', () => {
  it('stores each setting and saves the twelve', async () => {
    const w = await mountApp()
    preview(w).vm.$emit('update:zoom', 150)
    preview(w).vm.$emit('update:theme', 'sepia')
    preview(w).vm.$emit('update:width', 'borderless')
    preview(w).vm.$emit('update:wrap', true)
    preview(w).vm.$emit('update:document-view', 'preview')
    sidebar(w).vm.$emit('update:collapsed', true)
    terminal(w).vm.$emit('update:shell', 'fish')
    await flushPromises()
    expect(calls('save_state')).toHaveLength(7)
    expect(lastSavedState()).toEqual({
      currentDir: '',
      selectedFile: '',
      zoom: 150,
      readingTheme: 'sepia',
      readingWidth: 'borderless',
      readingWrap: true,
      documentView: 'rendered',
      sidebarCollapsed: true,
      sidebarWidth: 240,
      textEncoding: 'auto',
      terminalHeight: 260,
      terminalShell: 'fish',
    })
    expect(w.find('.app-layout').classes()).toContain('theme-sepia')
  })

  it('saves dragged sizes once per 200 ms pause, with one shared timer', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const w = await mountApp()
    sidebar(w).vm.$emit('update:width', 300)
    await vi.advanceTimersByTimeAsync(150)
    terminal(w).vm.$emit('update:height', 400)
    await vi.advanceTimersByTimeAsync(150)
    expect(calls('save_state')).toHaveLength(0)
    preview(w).vm.$emit('update:zoom', 85) // an immediate save leaves the timer running
    await vi.advanceTimersByTimeAsync(60)
    expect(calls('save_state')).toHaveLength(2)
    expect(lastSavedState()).toMatchObject({ sidebarWidth: 300, terminalHeight: 400, zoom: 85 })
    expect(sidebar(w).attributes('style')).toContain('--sidebar-width: 300px')
  })

  it('toggles the terminal with Ctrl+Backquote only', async () => {
    const w = await mountApp()
    const press = (init: KeyboardEventInit) => {
      const event = new KeyboardEvent('keydown', { code: 'Backquote', cancelable: true, ...init })
      window.dispatchEvent(event)
      return event
    }
    expect(press({ ctrlKey: true, shiftKey: true }).defaultPrevented).toBe(false)
    press({ ctrlKey: true, altKey: true })
    press({ code: 'KeyA', ctrlKey: true })
    await flushPromises()
    expect(terminal(w).props('visible')).toBe(false)
    expect(press({ ctrlKey: true, metaKey: true }).defaultPrevented).toBe(true)
    await flushPromises()
    expect(terminal(w).props('visible')).toBe(true)
    expect(terminal(w).attributes('style')).toContain('height: 260px')
    expect(calls('save_state')).toHaveLength(1)
    terminal(w).vm.$emit('update:visible', false)
    await flushPromises()
    expect(terminal(w).props('visible')).toBe(false)
    expect(calls('save_state')).toHaveLength(2)
  })
})

describe('drag and drop', () => {
  const drop = async (paths: string[], x: number) => {
    dropHandler!({ type: 'drop', paths, position: { x, y: 10 } })
    await flushPromises()
  }

  it('opens a dropped folder as the workspace and uses only the first path', async () => {
    const w = await mountApp()
    await drop(['/data/books', '/data/x.md'], 800)
    expect(sidebar(w).props('currentDir')).toBe('/data/books')
    expect(calls('is_directory')).toEqual([{ path: '/data/books' }])
    expect(lastSavedState()).toMatchObject({ currentDir: '/data/books' })
  })

  it('makes a file dropped on the explorer only open its folder', async () => {
    const w = await mountApp()
    window.devicePixelRatio = 2
    await drop(['/data/notes/a.md'], 480)
    expect(sidebar(w).props('currentDir')).toBe('/data/notes')
    expect(preview(w).props('filePath')).toBe('')
    expect(calls('read_text_segment')).toHaveLength(0)

    await drop(['/data/other/b.md'], 481)
    expect(sidebar(w).props('currentDir')).toBe('/data/other')
    expect(preview(w).props()).toMatchObject({ filePath: '/data/other/b.md', content: 'text of /data/other/b.md' })
    expect(lastSavedState()).toMatchObject({ currentDir: '/data/other', selectedFile: '/data/other/b.md' })
    window.devicePixelRatio = 1
  })

  it('counts every drop but one at x 0 as elsewhere while the explorer is collapsed', async () => {
    const w = await mountApp()
    sidebar(w).vm.$emit('update:collapsed', true)
    await drop(['/data/a.md'], 1)
    expect(preview(w).props('filePath')).toBe('/data/a.md')
    await drop(['/data/more/b.md'], 0)
    expect(preview(w).props('filePath')).toBe('')
    expect(sidebar(w).props('currentDir')).toBe('/data/more')
  })

  it('ignores empty drops, other events and failed look-ups', async () => {
    const w = await mountApp()
    dropHandler!({ type: 'enter', paths: ['/x'], position: { x: 1, y: 1 } })
    await drop([], 500)
    handlers.is_directory = () => Promise.reject('denied')
    await drop(['/data'], 500)
    expect(calls('is_directory')).toHaveLength(1)
    expect(sidebar(w).props('currentDir')).toBe('')
    expect(calls('save_state')).toHaveLength(0)
  })
})

describe('agent context', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] })
    vi.setSystemTime(new Date(Date.UTC(2026, 11, 17, 5, 30, 0, 250)))
  })

  it('writes the context 150 ms after the last change, with the selection', async () => {
    const w = await mountApp()
    sidebar(w).vm.$emit('update:dir', '/w')
    await vi.advanceTimersByTimeAsync(100)
    sidebar(w).vm.$emit('select', '/w/a.md')
    await vi.advanceTimersByTimeAsync(100)
    expect(calls('write_codex_context')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(60)
    expect(calls('write_codex_context')).toEqual([
      {
        workspace: '/w',
        content:
          '# Lyrnox Context\n\nFile: /w/a.md\nSelection: none\nView: rendered\n' +
          'Updated: 2026-12-17T05:30:00.500Z\n\n## Selected Text\n\n(No text is selected.)\n',
      },
    ])
    expect(terminal(w).props('codexContextPath')).toBe('/w/.lyrnox/codex-context.md')

    preview(w).vm.$emit('update:selection', { text: 'picked', startLine: 2, endLine: 5 })
    await vi.advanceTimersByTimeAsync(150)
    const second = calls('write_codex_context')[1] as { content: string }
    expect(second.content).toContain('Selection: lines 2-5\n')
    expect(second.content.endsWith('## Selected Text\n\npicked\n')).toBe(true)

    // a new file clears the selection
    await select(w, '/w/b.md')
    await vi.advanceTimersByTimeAsync(150)
    const third = calls('write_codex_context').pop() as { content: string }
    expect(third.content).toContain('File: /w/b.md\nSelection: none\n')
    expect(third.content).toContain('(No text is selected.)')
    expect(calls('save_state').length).toBeGreaterThan(0)
  })

  it('writes nothing without a workspace and empties the path', async () => {
    const w = await mountApp()
    preview(w).vm.$emit('update:selection', { text: 'x', startLine: null, endLine: null })
    await vi.advanceTimersByTimeAsync(200)
    terminal(w).vm.$emit('sync-codex-context')
    await vi.advanceTimersByTimeAsync(0)
    expect(calls('write_codex_context')).toHaveLength(0)
    expect(terminal(w).props()).toMatchObject({ codexContextPath: '', codexContextRequest: 0 })
  })

  it('syncs at once, counting only writes that answer a path; only the latest write sets it', async () => {
    const w = await mountApp()
    sidebar(w).vm.$emit('update:dir', '/w')
    await vi.advanceTimersByTimeAsync(200)
    const saves = calls('save_state').length
    terminal(w).vm.$emit('sync-codex-context')
    await vi.advanceTimersByTimeAsync(0)
    expect(terminal(w).props('codexContextRequest')).toBe(1)
    expect(calls('save_state')).toHaveLength(saves)

    handlers.write_codex_context = () => Promise.reject('disk full')
    terminal(w).vm.$emit('sync-codex-context')
    await vi.advanceTimersByTimeAsync(0)
    expect(terminal(w).props()).toMatchObject({
      codexContextRequest: 1,
      codexContextPath: '/w/.lyrnox/codex-context.md',
    })

    const slow = deferred<string>()
    const fast = deferred<string>()
    const queue = [slow, fast]
    handlers.write_codex_context = () => queue.shift()!.promise
    terminal(w).vm.$emit('sync-codex-context')
    terminal(w).vm.$emit('sync-codex-context')
    await vi.advanceTimersByTimeAsync(0)
    fast.resolve('/w/new.md')
    await vi.advanceTimersByTimeAsync(0)
    slow.resolve('/w/old.md')
    await vi.advanceTimersByTimeAsync(0)
    expect(terminal(w).props()).toMatchObject({ codexContextPath: '/w/new.md', codexContextRequest: 3 })
  })

  it('clears its timers and subscriptions when unmounted', async () => {
    const w = await mountApp()
    sidebar(w).vm.$emit('update:dir', '/w')
    sidebar(w).vm.$emit('update:width', 280)
    await vi.advanceTimersByTimeAsync(0)
    const saves = calls('save_state').length
    w.unmount()
    wrapper = undefined
    await vi.advanceTimersByTimeAsync(500)
    expect(calls('write_codex_context')).toHaveLength(0)
    expect(calls('save_state')).toHaveLength(saves)
    expect(stopDragDrop).toHaveBeenCalledTimes(1)
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Backquote', ctrlKey: true }))
    expect(calls('save_state')).toHaveLength(saves)
  })
})
