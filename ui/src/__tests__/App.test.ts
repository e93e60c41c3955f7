// App as a whole: start-up, the settings it keeps and saves, drops onto the window.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'

vi.mock(import('../native'), async (importOriginal) => ({
  ...(await importOriginal()),
  invoke: vi.fn(),
  onDragDrop: vi.fn(),
}))

import {
  calls,
  deferred,
  dropHandler,
  handlers,
  lastSavedState,
  mountApp,
  onDragDropMock,
  preview,
  segment,
  sidebar,
  terminal,
  useAppBench,
} from './appHarness'

useAppBench()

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
