import { describe, expect, it } from 'vitest'
import {
  buildContextText,
  clampTerminalHeight,
  displayFileName,
  encodingArgument,
  fileExtension,
  fileKind,
  isAbsolutePath,
  joinPath,
  restoreSettings,
  segmentBytesFor,
  steppedImageIndex,
} from '../appShell'

describe('file kinds', () => {
  it.each([
    ['/w/photo.PNG', 'image'],
    ['C:\\pics\\a.jfif', 'image'],
    ['/w/doc.pdf', 'pdf'],
    ['/w/book.EPUB', 'epub'],
    ['/w/report.docx', 'office'],
    ['/w/sheet.xls', 'office'],
    ['/w/slides.pptx', 'other'],
    ['/w/notes.md', 'text'],
    ['/w/page.html', 'text'],
    ['/w/page.htm', 'other'],
    ['/w/Dockerfile', 'text'],
    ['C:\\w\\MAKEFILE', 'text'],
    ['/w/LICENSE', 'other'],
    ['/w/archive.tar.gz', 'other'],
    ['/w/.env', 'other'],
    ['/w/dir.md/file', 'other'],
    ['/w/trailing.', 'other'],
  ])('%s is %s', (path, kind) => {
    expect(fileKind(path)).toBe(kind)
  })

  it('takes the extension from the file name only', () => {
    expect(fileExtension('/a.b/c')).toBeNull()
    expect(fileExtension('C:\\x.y\\Name.TXT')).toBe('txt')
    expect(fileExtension('/w/makefile')).toBe('makefile')
    expect(fileExtension('/w/x.')).toBe('')
  })

  it('names the open file by its last piece, or the whole path when that is empty', () => {
    expect(displayFileName('')).toBe('')
    expect(displayFileName('C:\\work/notes\\a.md')).toBe('a.md')
    expect(displayFileName('/w/dir/')).toBe('/w/dir/')
  })
})

describe('text parts', () => {
  it('asks for the whole file up to 1 MiB and for 384 KiB parts beyond', () => {
    expect(segmentBytesFor(0)).toBe(1_048_576)
    expect(segmentBytesFor(1_048_576)).toBe(1_048_576)
    expect(segmentBytesFor(1_048_577)).toBe(393_216)
  })

  it.each([
    ['auto', '', 0, null],
    ['auto', 'gbk', 0, null],
    ['auto', 'gbk', 393_216, 'gbk'],
    ['auto', '', 393_216, null],
    ['big5', 'gbk', 0, 'big5'],
    ['utf-8', '', 500, 'utf-8'],
  ])('choice %s, detected %s, offset %i asks for %s', (choice, detected, offset, expected) => {
    expect(encodingArgument(choice, detected, offset)).toBe(expected)
  })
})

describe('start-up restore', () => {
  const full = {
    current_dir: 'C:\\work\\',
    selected_file: 'notes\\a.md',
    zoom: 115,
    reading_theme: 'sepia',
    reading_width: 'wide',
    reading_wrap: true,
    document_view: 'source',
    sidebar_collapsed: true,
    sidebar_width: 300,
    text_encoding: 'gbk',
    terminal_height: 300,
    terminal_shell: 'zsh',
  }

  it('applies every usable field and joins the stored file at the seam only', () => {
    const { settings, file } = restoreSettings(full, 700)
    expect(settings).toEqual({
      currentDir: 'C:\\work\\',
      zoom: 115,
      readingTheme: 'sepia',
      readingWidth: 'wide',
      readingWrap: true,
      documentView: 'source',
      sidebarCollapsed: true,
      sidebarWidth: 300,
      textEncoding: 'gbk',
      terminalHeight: 300,
      terminalShell: 'zsh',
    })
    expect(file).toBe('C:\\work/notes\\a.md')
  })

  it.each([
    [100, 200],
    [199.5, 200],
    [200, 200],
    [560, 560],
    [900, 560],
  ])('holds a stored explorer width of %s at %s', (stored, width) => {
    expect(restoreSettings({ ...full, sidebar_width: stored }, 700).settings.sidebarWidth).toBe(width)
  })

  it('clamps the terminal height to the window', () => {
    expect(restoreSettings({ ...full, terminal_height: 1000 }, 700).settings.terminalHeight).toBe(520)
    expect(restoreSettings({ ...full, terminal_height: 100 }, 700).settings.terminalHeight).toBe(160)
    expect(clampTerminalHeight(400, 700)).toBe(400)
  })

  it('skips unusable values one by one', () => {
    const { settings } = restoreSettings(
      {
        ...full,
        zoom: 0,
        reading_theme: '',
        reading_width: 5,
        reading_wrap: 'yes',
        document_view: 'preview',
        sidebar_collapsed: 1,
        sidebar_width: '240',
        text_encoding: '',
        terminal_height: null,
        terminal_shell: '',
      },
      700,
    )
    expect(settings).toEqual({ currentDir: 'C:\\work\\' })
  })

  it('applies any non-empty theme unchanged', () => {
    expect(restoreSettings({ reading_theme: 'midnight' }, 700).settings.readingTheme).toBe('midnight')
  })

  it('opens a stored file only with a stored workspace', () => {
    expect(restoreSettings({ current_dir: '', selected_file: '/w/a.md' }, 700)).toEqual({
      settings: {},
      file: '',
    })
    expect(restoreSettings({ current_dir: '/w', selected_file: '' }, 700).file).toBe('')
    expect(restoreSettings({ current_dir: '/w', selected_file: '/x/a.md' }, 700).file).toBe('/x/a.md')
    expect(restoreSettings({ current_dir: '/w//', selected_file: 'sub/a.md' }, 700).file).toBe(
      '/w/sub/a.md',
    )
    // a leading "/" makes the stored file absolute
    expect(restoreSettings({ current_dir: '/w', selected_file: '//sub/a.md' }, 700).file).toBe(
      '//sub/a.md',
    )
  })

  it('gives nothing for an answer that is not an object', () => {
    expect(restoreSettings(null, 700)).toEqual({ settings: {}, file: '' })
    expect(restoreSettings('x', 700)).toEqual({ settings: {}, file: '' })
  })

  it.each([
    ['C:\\a', true],
    ['d:/a', true],
    ['/home/a', true],
    ['\\\\server\\share', true],
    ['C:a', false],
    ['notes/a.md', false],
    ['\\a', false],
  ])('%s absolute: %s', (path, absolute) => {
    expect(isAbsolutePath(path)).toBe(absolute)
  })

  it('joins with exactly one "/" at the seam', () => {
    expect(joinPath('/w/', 'a.md')).toBe('/w/a.md')
    expect(joinPath('/w\\/', '\\/a\\b.md')).toBe('/w/a\\b.md')
  })
})

describe('image step', () => {
  it('wraps around both ends and starts from the first image when not found', () => {
    expect(steppedImageIndex(0, -1, 3)).toBe(2)
    expect(steppedImageIndex(2, 1, 3)).toBe(0)
    expect(steppedImageIndex(1, 1, 3)).toBe(2)
    expect(steppedImageIndex(-1, 1, 3)).toBe(1)
    expect(steppedImageIndex(-1, -1, 3)).toBe(2)
  })
})

describe('agent context text', () => {
  const now = new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 67))

  it('describes the open file, the selection with its lines and the view', () => {
    const text = buildContextText({
      selectedFile: '/w/notes.md',
      selection: { text: 'hello\nworld', startLine: 3, endLine: 4 },
      documentView: 'source',
      now,
    })
    expect(text).toBe(
      '# Lyrnox Context\n\nFile: /w/notes.md\nSelection: lines 3-4\nView: source\n' +
        'Updated: 2026-01-02T03:04:05.067Z\n\n## Selected Text\n\nhello\nworld\n',
    )
  })

  it('says none for a selection without line numbers and keeps its text', () => {
    const text = buildContextText({
      selectedFile: '/w/a.pdf',
      selection: { text: 'quote', startLine: null, endLine: null },
      documentView: 'rendered',
      now,
    })
    expect(text.split('\n')[3]).toBe('Selection: none')
    expect(text.split('\n')[9]).toBe('quote')
  })

  it('has placeholders for no file and no selection, and ends with one line feed', () => {
    const text = buildContextText({ selectedFile: '', selection: null, documentView: 'rendered', now })
    const lines = text.split('\n')
    expect(lines).toHaveLength(11)
    expect(lines[2]).toBe('File: (No file selected.)')
    expect(lines[3]).toBe('Selection: none')
    expect(lines[9]).toBe('(No text is selected.)')
    expect(text.endsWith('.)\n')).toBe(true)
  })

  it('treats a line number of 0 as missing', () => {
    const text = buildContextText({
      selectedFile: '/w/a.md',
      selection: { text: '', startLine: 0, endLine: 2 },
      documentView: 'rendered',
      now,
    })
    expect(text.split('\n')[3]).toBe('Selection: none')
    expect(text.split('\n')[9]).toBe('(No text is selected.)')
  })
})
