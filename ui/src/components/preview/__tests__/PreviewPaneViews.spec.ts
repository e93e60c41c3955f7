// @vitest-environment happy-dom
// The pane's views, toolbar rows, menu closing, loading of images and PDF files, and the
// commands of the toolbar, each against a mocked native side.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'

const native = vi.hoisted(() => ({
  invoke: vi.fn(),
  dialog: { message: vi.fn(async () => undefined), save: vi.fn() },
}))
vi.mock('../../../native', () => native)

import PreviewPane from '../../PreviewPane.vue'
import { baseProps, largeSegment } from './fixtures'

const segment = largeSegment({ content: 'x' })



let wrapper: VueWrapper | null = null
let urls = 0
function pane(props: Partial<typeof baseProps> & Record<string, unknown>) {
  wrapper = mount(PreviewPane, { attachTo: document.body, props: { ...baseProps, ...props } })
  return wrapper
}

beforeEach(() => {
  native.invoke.mockReset()
  native.dialog.message.mockClear()
  native.dialog.save.mockReset()
  URL.createObjectURL = vi.fn(() => `blob:test/${++urls}`)
  URL.revokeObjectURL = vi.fn()
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})

// The toolbar's rows by their element classes, in the order shown.
function rows(w: VueWrapper): string[] {
  return Array.from(w.find('.toolbar-actions').element.children).map((child) => {
    const label = child.querySelector('label')?.textContent?.trim()
    if (child.classList.contains('reader-control') && !child.classList.contains('encoding-control')) return label!
    if (child.tagName === 'BUTTON') return child.textContent!.trim()
    return child.className
  })
}

describe('toolbar rows by kind', () => {
  it.each([
    ['', '', ['search-control', 'Copy', 'export-menu', 'Theme:', 'Width:', 'zoom-control']],
    ['a.png', '', ['image-nav', 'Theme:', 'Width:', 'zoom-control']],
    ['a.pdf', '', ['Theme:', 'Width:', 'zoom-control']],
    ['a.md', '# x', ['reader-control encoding-control', 'search-control', 'Copy', 'export-menu', 'View:', 'Theme:', 'Width:', 'zoom-control']],
    ['a.htm', '<p>x</p>', ['search-control', 'Copy', 'export-menu', 'View:', 'Theme:', 'Width:', 'zoom-control']],
    ['a.rs', 'fn x(){}', ['reader-control encoding-control', 'search-control', 'Copy', 'export-menu', 'wrap-toggle', 'Theme:', 'Width:', 'zoom-control']],
    ['a.docx', '<p>x</p>', ['search-control', 'Copy', 'export-menu', 'Theme:', 'Width:', 'zoom-control']],
  ])('%s', async (fileName, content, expected) => {
    native.invoke.mockReturnValue(new Promise(() => {}))
    const w = pane({ fileName, filePath: fileName && `/w/${fileName}`, content })
    expect(rows(w)).toEqual(expected)
  })

  it('shows the part navigation for a large file and disables the document commands without content', () => {
    const w = pane({ fileName: 'big.log', filePath: '/w/big.log', content: ' \n', textSegment: { ...segment, eof: true } })
    expect(rows(w).slice(0, 3)).toEqual(['reader-control encoding-control', 'text-segment-nav', 'search-control'])
    const nav = w.find('.text-segment-nav')
    expect(nav.find('span').text()).toBe('1 / 13')
    expect(nav.findAll('button').map((b) => [b.text(), b.attributes('disabled') !== undefined])).toEqual([
      ['First', true],
      ['Prev', true],
      ['Next', true],
      ['Go', false],
    ])
    expect(w.find('.search-control input').attributes('disabled')).toBeDefined()
    expect(w.find('.export-menu-trigger').attributes('disabled')).toBeDefined()
  })
})

describe('views', () => {
  it.each([
    ['Markdown source', { fileName: 'a.md', content: '<b>x</b>\r\n', documentView: 'source' }, '.source-document', ['1<b>x</b>', '2 ']],
    ['code', { fileName: 'a.cpp', content: 'int a;\n// b\n' }, 'pre.code-view code.hljs.language-cpp', ['1int a;', '2// b']],
    ['paragraphs', { fileName: 'a.txt', content: "it's\n  one\n\n \n\"two\"" }, 'p', ["it's one", '"two"']],
    ['plain text', { fileName: 'notes.', content: '<tag>' }, 'pre.plain-text-body', ['<tag>']],
  ])('%s', async (_name, props, selector, texts) => {
    const w = pane(props)
    await flushPromises()
    const found = w.findAll(`.preview-scroll ${selector}`)
    expect(found.length).toBeGreaterThan(0)
    const lines = w.findAll('.preview-scroll .source-line, .preview-scroll .code-line')
    expect((lines.length ? lines : found).map((line) => line.element.textContent)).toEqual(texts)
  })

  it('shows an HTML page in a frame without scripts and with the size style', async () => {
    const w = pane({ fileName: 'p.html', filePath: '/w/p.html', content: '<p onclick="x()">hi</p><script>x()</script>', zoom: 130 })
    await flushPromises()
    const frame = w.find('iframe.html-preview')
    expect(frame.attributes('sandbox')).toBe('allow-same-origin')
    expect(frame.attributes('title')).toBe('p.html')
    expect(frame.attributes('srcdoc')).not.toMatch(/script|onclick/)
    expect(w.find('.html-document').attributes('style')).toContain('font-size: 130%')
  })

  it('shows the loading placeholders of Office documents and large text without size style', () => {
    const office = pane({ fileName: 'a.docx', textSegmentLoading: true })
    expect(office.find('.office-document .text-state').text()).toBe('Loading Office document...')
    expect(office.find('.office-document').attributes('style')).toBeUndefined()
    office.unmount()
    const large = pane({ fileName: 'a.log', textSegmentLoading: true, textSegment: segment })
    const state = large.find('.text-state')
    expect(state.text()).toBe('Loading text segment...')
    expect(state.element.parentElement!.className).toContain('ebook-document')
    expect(state.element.parentElement!.className).toContain('large-text-document')
  })

  it('drops a superseded Markdown render and closes the viewer at every render', async () => {
    let release: (path: string) => void = () => {}
    native.invoke.mockImplementation((command: string) =>
      command === 'resolve_local_resource_path' ? new Promise((resolve) => (release = resolve)) : Promise.resolve(new Uint8Array([1])),
    )
    const w = pane({ fileName: 'a.md', filePath: '/w/a.md', content: '![p](p.png)' })
    await w.setProps({ content: '# second' })
    await flushPromises()
    expect(w.find('.markdown-body h1').text()).toBe('second')
    release('/w/p.png')
    await flushPromises()
    expect(w.find('.markdown-body h1').exists()).toBe(true)
    expect(w.find('.markdown-body img').exists()).toBe(false)
  })

  it('opens a loaded Markdown image in the viewer and keeps links from navigating', async () => {
    native.invoke.mockImplementation((command: string, args: { resourcePath?: string }) =>
      command === 'resolve_local_resource_path'
        ? args.resourcePath === 'gone.png'
          ? Promise.reject('Resource is not a file: /w/gone.png')
          : Promise.resolve(`/w/${args.resourcePath}`)
        : Promise.resolve(new Uint8Array([1])),
    )
    const w = pane({ fileName: 'a.md', filePath: '/w/a.md', content: '![pic](p.png) ![x](gone.png) [site](https://a.b/)' })
    await flushPromises()
    const failed = w.find('img.markdown-image-error')
    expect(failed.attributes('title')).toBe('Failed to load image: Resource is not a file: /w/gone.png')
    await failed.trigger('click')
    expect(w.find('.markdown-image-viewer').exists()).toBe(false)
    const link = w.find('a[href="https://a.b/"]').element
    const click = new MouseEvent('click', { bubbles: true, cancelable: true })
    link.dispatchEvent(click)
    expect(click.defaultPrevented).toBe(true)
    await w.find('img[alt="pic"]').trigger('click')
    expect(w.find('.markdown-image-viewer').attributes('aria-label')).toBe('pic')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await flushPromises()
    expect(w.find('.markdown-image-viewer').exists()).toBe(false)
  })
})

describe('images and PDF files', () => {
  it('keeps the shown image until its successor is read and shows a cached one at once', async () => {
    const reads: Record<string, (bytes: Uint8Array) => void> = {}
    native.invoke.mockImplementation((_c: string, args: { path: string }) => new Promise((resolve) => (reads[args.path] = resolve)))
    const paths = ['/w/a.png', '/w/b.png']
    const w = pane({ fileName: 'a.png', filePath: paths[0], imagePaths: paths, imageIndex: 0, imageCount: 2 })
    await flushPromises()
    expect(w.find('.image-state').text()).toBe('Loading image...')
    reads['/w/a.png'](new Uint8Array([1, 2, 3]))
    await flushPromises()
    expect(w.find('.image-preview img').attributes('src')).toBe(`blob:test/${urls}`)
    expect(w.find('.preview-statusbar').text()).toBe('a.pngSize: -File: 3 BTotal: 2Position: 1 / 2')
    // the preload reads the next image; stepping to it before it is read keeps a.png shown
    await w.setProps({ fileName: 'b.png', filePath: paths[1], imageIndex: 1 })
    expect(w.find('.image-state').exists()).toBe(false)
    expect(w.find('.image-preview img').exists()).toBe(true)
    reads['/w/b.png'](new Uint8Array([1]))
    await flushPromises()
    await w.setProps({ fileName: 'a.png', filePath: paths[0], imageIndex: 0 })
    expect(w.find('.image-state').exists()).toBe(false)
    expect(native.invoke).toHaveBeenCalledTimes(2)
    // leaving the folder frees every URL
    await w.setProps({ fileName: 'c.md', filePath: '/w/c.md', imagePaths: [], imageIndex: -1, imageCount: 0 })
    expect(URL.revokeObjectURL).toHaveBeenCalledTimes(2)
  })

  it('revokes the previous PDF before the next read and reports a failed read', async () => {
    native.invoke.mockResolvedValueOnce(new Uint8Array([37])).mockRejectedValueOnce('Failed to read /w/b.pdf: gone')
    const w = pane({ fileName: 'a.pdf', filePath: '/w/a.pdf' })
    expect(w.find('.pdf-state').text()).toBe('Loading PDF...')
    await flushPromises()
    const first = w.find('iframe.pdf-preview').attributes('src')
    expect(w.find('iframe.pdf-preview').attributes('title')).toBe('a.pdf')
    await w.setProps({ fileName: 'b.pdf', filePath: '/w/b.pdf' })
    expect(URL.revokeObjectURL).toHaveBeenCalledWith(first)
    await flushPromises()
    expect(w.find('.pdf-state').text()).toBe('Failed to load PDF: Failed to read /w/b.pdf: gone')
    expect(w.find('.preview-statusbar').exists()).toBe(false)
  })
})

describe('export menu', () => {
  const open = async (w: VueWrapper) => {
    await w.find('.export-menu-trigger').trigger('click')
    return document.querySelector('.export-menu-dropdown')
  }
  it.each([
    ['Escape', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
    ['a resize', () => window.dispatchEvent(new Event('resize'))],
    ['a scroll anywhere', () => document.querySelector('.preview-scroll')!.dispatchEvent(new Event('scroll'))],
    ['a press outside', () => document.querySelector('.preview-statusbar')!.dispatchEvent(new Event('pointerdown', { bubbles: true }))],
    ['a second press of the button', () => (document.querySelector('.export-menu-trigger') as HTMLButtonElement).click()],
  ])('closes on %s', async (_name, act) => {
    const w = pane({ fileName: 'a.md', filePath: '/w/a.md', content: 'x', readingTheme: 'dark' })
    const menu = await open(w)
    expect(menu?.parentElement).toBe(document.body)
    expect(menu?.className).toBe('export-menu-dropdown theme-dark')
    expect(w.find('.export-menu-trigger').attributes('aria-expanded')).toBe('true')
    menu!.querySelector('button')!.dispatchEvent(new Event('pointerdown', { bubbles: true }))
    await flushPromises()
    expect(document.querySelector('.export-menu-dropdown')).not.toBeNull()
    act()
    await flushPromises()
    expect(document.querySelector('.export-menu-dropdown')).toBeNull()
  })

  it('does not open without content and ends a cancelled export silently', async () => {
    const empty = pane({ fileName: 'a.md', content: '  ' })
    expect(await open(empty)).toBeNull()
    empty.unmount()
    native.dialog.save.mockResolvedValue(null)
    const w = pane({ fileName: '.env', content: 'x' })
    ;(await open(w))!.querySelector('button')!.click()
    await flushPromises()
    expect(native.dialog.save.mock.calls[0][0].defaultPath).toBe('markdown-export.doc')
    expect(native.invoke).not.toHaveBeenCalled()
    expect(native.dialog.message).not.toHaveBeenCalled()
  })

  it('reports a failed write', async () => {
    native.dialog.save.mockResolvedValue('/out/A.DOC')
    native.invoke.mockRejectedValue('Failed to write /out/A.DOC: denied')
    const w = pane({ fileName: 'a.txt', content: 'x' })
    ;(await open(w))!.querySelector('button')!.click()
    await flushPromises()
    expect(native.invoke.mock.calls[0][1].path).toBe('/out/A.DOC')
    expect(native.dialog.message).toHaveBeenCalledWith('Failed to export Word file: Failed to write /out/A.DOC: denied', {
      title: 'Lyrnox 0.5',
      kind: 'error',
    })
  })

  it('prints for Export PDF', async () => {
    const print = vi.fn()
    window.print = print
    const w = pane({ fileName: 'a.txt', content: 'x' })
    ;(await open(w))!.querySelectorAll('button')[1].click()
    await flushPromises()
    expect(print).toHaveBeenCalledOnce()
    expect(document.querySelector('.export-menu-dropdown')).toBeNull()
  })
})

describe('copy', () => {
  it.each([
    ['the clipboard', true],
    ['the copy command when the clipboard fails', false],
  ])('copies the content through %s', async (_name, clipboardWorks) => {
    const writeText = vi.fn(() => (clipboardWorks ? Promise.resolve() : Promise.reject(new Error('denied'))))
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true })
    const execCommand = vi.fn(() => {
      expect(document.querySelector('textarea')?.value).toBe('# source')
      return false
    })
    document.execCommand = execCommand
    const w = pane({ fileName: 'a.md', content: '# source' })
    await w.find('button.btn-export').trigger('click')
    await flushPromises()
    expect(writeText).toHaveBeenCalledWith('# source')
    expect(execCommand).toHaveBeenCalledTimes(clipboardWorks ? 0 : 1)
    expect(document.querySelector('textarea')).toBeNull()
    expect(native.dialog.message).toHaveBeenCalledWith('Content copied.', { title: 'Lyrnox 0.5', kind: 'info' })
  })
})

describe('selection capture', () => {
  it('reports selections in the document, null for a collapsed one and nothing outside', async () => {
    const w = pane({ fileName: 'a.cpp', content: 'a\nb\nc\n' })
    const selection = document.getSelection()!
    const lines = w.findAll('.line-content')
    // the selection fires its own "selectionchange" events; collect what each step reports
    const reported = async (act: () => void) => {
      const before = w.emitted('update:selection')?.length ?? 0
      act()
      document.dispatchEvent(new Event('selectionchange'))
      await flushPromises()
      return (w.emitted('update:selection') ?? []).slice(before).map((event) => event[0])
    }
    const backwards = await reported(() =>
      selection.setBaseAndExtent(lines[2].element.firstChild!, 1, lines[0].element.firstChild!, 0),
    )
    expect(backwards.at(-1)).toMatchObject({ startLine: 1, endLine: 3 })
    expect((await reported(() => selection.collapse(lines[1].element.firstChild!, 0))).at(-1)).toBeNull()
    expect(await reported(() => selection.selectAllChildren(w.find('.preview-toolbar').element))).toEqual([])
  })
})
