import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'

vi.mock(import('../../native'), async (importOriginal) => ({
  ...(await importOriginal()),
  invoke: vi.fn(),
  dialog: { ...(await importOriginal()).dialog, open: vi.fn(), message: vi.fn() },
}))

import { dialog, invoke } from '../../native'
import Sidebar from '../Sidebar.vue'
import type { DirectoryEntry } from '../sidebar/tree'

const invokeMock = vi.mocked(invoke)
const openMock = vi.mocked(dialog.open)
const messageMock = vi.mocked(dialog.message)

const entry = (path: string, is_dir: boolean, readable = !is_dir): DirectoryEntry => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  is_dir,
  readable,
})

// A small workspace; listing a folder not in here fails.
let tree: Record<string, DirectoryEntry[]>
let listCalls: string[]

beforeEach(() => {
  tree = {
    '/w': [
      entry('/w/src', true),
      entry('/w/broken', true),
      entry('/w/notes.md', false),
      entry('/w/slides.pptx', false, false),
    ],
    '/w/src': [entry('/w/src/main.ts', false), entry('/w/src/lib', true)],
    '/w/src/lib': [],
    '/empty': [],
  }
  listCalls = []
  invokeMock.mockReset()
  invokeMock.mockImplementation(async (command: string, args?: Record<string, unknown>) => {
    if (command === 'list_directory_entries') {
      const dir = String(args?.dir)
      listCalls.push(dir)
      if (dir in tree) return tree[dir]
      throw 'Permission denied (os error 13)'
    }
    return null
  })
  openMock.mockReset()
  messageMock.mockReset()
  messageMock.mockResolvedValue(undefined)
})

let wrapper: VueWrapper | undefined

afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

async function mountSidebar(props: Partial<{ currentDir: string; selectedPath: string; collapsed: boolean }> = {}) {
  wrapper = mount(Sidebar, {
    props: { currentDir: '/w', selectedPath: '', collapsed: false, ...props },
    attachTo: document.body,
  })
  await flushPromises()
  return wrapper
}

const rowNames = (w: VueWrapper) => w.findAll('.tree-row').map((r) => r.find('.tree-name').text())
const rowByName = (w: VueWrapper, name: string) => {
  const row = w.findAll('.tree-row').find((r) => r.find('.tree-name').text() === name)
  if (!row) throw new Error(`no row ${name}`)
  return row
}
const status = (w: VueWrapper) => (w.find('.tree-empty').exists() ? w.find('.tree-empty').text() : '')

describe('Sidebar', () => {
  it('lists the workspace once and shows its rows with their classes, depth and icons', async () => {
    const w = await mountSidebar({ selectedPath: '/w/notes.md' })
    expect(listCalls).toEqual(['/w'])
    expect(rowNames(w)).toEqual(['src', 'broken', 'notes.md', 'slides.pptx'])
    expect(w.find('.dir-path').text()).toBe('/w')
    expect(w.find('.dir-path').attributes('title')).toBe('/w')
    expect(w.find('.file-count').text()).toBe('4 visible / 4 loaded')
    expect(status(w)).toBe('')

    const folder = rowByName(w, 'src')
    expect(folder.classes()).toEqual(expect.arrayContaining(['tree-row', 'folder']))
    expect(folder.attributes('style')).toContain('padding-left: 6px')
    expect(folder.attributes('title')).toBe('/w/src')
    expect(folder.find('.tree-toggle').classes()).not.toContain('empty')
    expect(folder.find('.tree-icon').classes()).toContain('tree-icon-folder')

    const active = rowByName(w, 'notes.md')
    expect(active.classes()).toEqual(expect.arrayContaining(['file', 'active']))
    expect(active.find('.tree-toggle').classes()).toContain('empty')
    expect(active.find('.tree-icon').classes()).toContain('tree-icon-book')
    expect(active.find('.tree-icon').attributes('aria-hidden')).toBe('true')

    expect(rowByName(w, 'slides.pptx').classes()).toContain('disabled')
    expect(rowByName(w, 'slides.pptx').find('.tree-icon').classes()).toContain('tree-icon-default')
  })

  it('shows the status line that applies', async () => {
    let w = await mountSidebar({ currentDir: '' })
    expect(status(w)).toBe('Choose a directory to browse')
    expect(w.find('.dir-path').text()).toBe('No directory selected')
    expect(w.find('.file-filter').attributes('disabled')).toBeDefined()
    expect(w.find('.file-count').exists()).toBe(false)
    w.unmount()

    w = await mountSidebar({ currentDir: '/empty' })
    expect(status(w)).toBe('No files or folders found')
    expect(w.find('.file-filter').attributes('disabled')).toBeDefined()
    w.unmount()

    let answer: (entries: DirectoryEntry[]) => void = () => {}
    invokeMock.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve as never)))
    w = await mountSidebar({ currentDir: '/slow' })
    expect(status(w)).toBe('Loading directory...')
    answer([entry('/slow/a.txt', false)])
    await flushPromises()
    expect(status(w)).toBe('')
    expect(rowNames(w)).toEqual(['a.txt'])
  })

  it('lists a folder once, at its first expansion, with a spinner meanwhile', async () => {
    const w = await mountSidebar()
    let answer: (entries: DirectoryEntry[]) => void = () => {}
    invokeMock.mockImplementationOnce((_c, args) => {
      listCalls.push(String(args?.dir))
      return new Promise((resolve) => (answer = resolve as never))
    })
    await rowByName(w, 'src').trigger('click')
    expect(rowByName(w, 'src').find('.tree-loader').exists()).toBe(true)
    answer(tree['/w/src'])
    await flushPromises()
    expect(rowByName(w, 'src').find('.tree-loader').exists()).toBe(false)
    expect(rowNames(w)).toEqual(['src', 'main.ts', 'lib', 'broken', 'notes.md', 'slides.pptx'])
    expect(rowByName(w, 'main.ts').attributes('style')).toContain('padding-left: 22px')
    expect(rowByName(w, 'src').find('.tree-icon').classes()).toContain('tree-icon-folder')

    await rowByName(w, 'src').trigger('click')
    expect(rowNames(w)).toEqual(['src', 'broken', 'notes.md', 'slides.pptx'])
    await rowByName(w, 'src').trigger('click')
    await flushPromises()
    expect(listCalls).toEqual(['/w', '/w/src'])
    expect(w.find('.file-count').text()).toBe('6 visible / 6 loaded')
  })

  it('shows a fixed line for a folder that cannot be listed and does not ask again', async () => {
    const w = await mountSidebar()
    await rowByName(w, 'broken').trigger('click')
    await flushPromises()
    expect(status(w)).toBe('Cannot load directory')
    expect(w.text()).not.toContain('Permission denied')
    expect(rowNames(w)).toEqual(['src', 'broken', 'notes.md', 'slides.pptx'])
    await rowByName(w, 'broken').trigger('click')
    await rowByName(w, 'broken').trigger('click')
    await flushPromises()
    expect(listCalls).toEqual(['/w', '/w/broken'])
    // another listing that succeeds clears the line
    await rowByName(w, 'src').trigger('click')
    await flushPromises()
    expect(status(w)).toBe('')
  })

  it('holds nothing but the line when the workspace itself cannot be listed', async () => {
    const w = await mountSidebar({ currentDir: '/gone' })
    expect(w.findAll('.tree-row')).toHaveLength(0)
    expect(status(w)).toBe('Cannot load directory')
  })

  it('filters every loaded listing and restores the tree when cleared', async () => {
    const w = await mountSidebar()
    await rowByName(w, 'src').trigger('click')
    await flushPromises()
    await rowByName(w, 'src').trigger('click') // collapse again; the listing stays
    const filter = w.find('.file-filter')
    await filter.setValue('  MAIN ')
    expect(rowNames(w)).toEqual(['src', 'main.ts'])
    expect(rowByName(w, 'src').find('.tree-toggle svg[class*="chevron-right"]').exists()).toBe(true)
    expect(w.find('.file-count').text()).toBe('2 visible / 6 loaded')
    await filter.setValue('zzz')
    expect(rowNames(w)).toEqual([])
    expect(status(w)).toBe('No matching loaded items')
    await filter.setValue('')
    expect(rowNames(w)).toEqual(['src', 'broken', 'notes.md', 'slides.pptx'])
  })

  it('selects readable files, opens unreadable ones with the system on a double click', async () => {
    const w = await mountSidebar()
    await rowByName(w, 'notes.md').trigger('click')
    expect(w.emitted('select')).toEqual([['/w/notes.md']])
    await rowByName(w, 'slides.pptx').trigger('click')
    expect(w.emitted('select')).toHaveLength(1)

    await rowByName(w, 'slides.pptx').trigger('dblclick')
    await flushPromises()
    expect(invokeMock).toHaveBeenCalledWith('open_with_system', { path: '/w/slides.pptx' })

    invokeMock.mockClear()
    await rowByName(w, 'notes.md').trigger('dblclick')
    expect(invokeMock).not.toHaveBeenCalledWith('open_with_system', expect.anything())
  })

  it('opens a context menu inside the window with four entries for a folder and five for a file', async () => {
    const w = await mountSidebar()
    window.innerWidth = 1100
    window.innerHeight = 700
    await rowByName(w, 'src').trigger('contextmenu', { clientX: 1090, clientY: 690 })
    let menu = w.find('.context-menu')
    expect(menu.attributes('role')).toBe('menu')
    expect(menu.findAll('.context-menu-item').map((i) => i.text())).toEqual([
      '打开',
      '在资源管理器打开',
      '复制目录名',
      '复制目录全路径',
    ])
    expect(menu.attributes('style')).toContain('left: 872px')
    expect(menu.attributes('style')).toContain('top: 534px')

    await rowByName(w, 'notes.md').trigger('contextmenu', { clientX: 30, clientY: 40 })
    menu = w.find('.context-menu')
    expect(menu.findAll('.context-menu-item').map((i) => i.text())).toEqual([
      '打开',
      '用系统打开',
      '在资源管理器打开',
      '复制文件名',
      '复制文件全路径',
    ])
    expect(menu.attributes('style')).toContain('left: 30px')
    expect(menu.attributes('style')).toContain('top: 40px')
  })

  it('closes the menu on Escape, on a pointer down outside it, and not on one inside', async () => {
    const w = await mountSidebar()
    await rowByName(w, 'src').trigger('contextmenu', { clientX: 10, clientY: 10 })
    w.find('.context-menu').element.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))
    await flushPromises()
    expect(w.find('.context-menu').exists()).toBe(true)
    document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))
    await flushPromises()
    expect(w.find('.context-menu').exists()).toBe(false)

    await rowByName(w, 'src').trigger('contextmenu', { clientX: 10, clientY: 10 })
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await flushPromises()
    expect(w.find('.context-menu').exists()).toBe(false)
  })

  it('runs the menu entries and reports failures in a message dialog', async () => {
    const w = await mountSidebar()
    invokeMock.mockImplementation(async (command: string) => {
      if (command === 'list_directory_entries') return tree['/w']
      if (command === 'open_with_system') throw 'No application (os error 2)'
      if (command === 'reveal_in_file_manager') throw 'No file manager'
      return null
    })
    const pick = async (name: string, label: string) => {
      await rowByName(w, name).trigger('contextmenu', { clientX: 10, clientY: 10 })
      const item = w.findAll('.context-menu-item').find((i) => i.text() === label)!
      await item.trigger('click')
      await flushPromises()
      expect(w.find('.context-menu').exists()).toBe(false)
    }

    await pick('notes.md', '打开')
    expect(w.emitted('select')).toEqual([['/w/notes.md']])

    await pick('slides.pptx', '打开')
    expect(invokeMock).toHaveBeenCalledWith('open_with_system', { path: '/w/slides.pptx' })
    expect(messageMock).toHaveBeenLastCalledWith('无法用系统打开文件：No application (os error 2)', {
      title: 'Lyrnox 0.5',
      kind: 'error',
    })

    await pick('notes.md', '用系统打开')
    expect(invokeMock).toHaveBeenLastCalledWith('open_with_system', { path: '/w/notes.md' })

    await pick('src', '在资源管理器打开')
    expect(invokeMock).toHaveBeenLastCalledWith('reveal_in_file_manager', { path: '/w/src' })
    expect(messageMock).toHaveBeenLastCalledWith('无法打开文件资源管理器：No file manager', {
      title: 'Lyrnox 0.5',
      kind: 'error',
    })

    const writeText = vi.fn().mockResolvedValue(undefined)
    vi.stubGlobal('navigator', { clipboard: { writeText } })
    await pick('src', '复制目录名')
    await pick('notes.md', '复制文件全路径')
    expect(writeText.mock.calls).toEqual([['src'], ['/w/notes.md']])
    vi.unstubAllGlobals()
  })

  it('switches the workspace through the folder picker; cancelling changes nothing', async () => {
    const w = await mountSidebar()
    openMock.mockResolvedValueOnce(null)
    await w.find('.btn-choose').trigger('click')
    await flushPromises()
    expect(w.emitted('update:dir')).toBeUndefined()

    openMock.mockResolvedValueOnce('/other')
    await w.find('.btn-choose').trigger('click')
    await flushPromises()
    expect(openMock).toHaveBeenCalledWith({ directory: true, multiple: false })
    expect(w.emitted('update:dir')).toEqual([['/other']])
  })

  it('keeps the tree when the same workspace comes back and starts afresh on another', async () => {
    const w = await mountSidebar()
    await rowByName(w, 'src').trigger('click')
    await flushPromises()
    await w.setProps({ currentDir: '/w' })
    await flushPromises()
    expect(rowNames(w)).toContain('main.ts')
    expect(listCalls).toEqual(['/w', '/w/src'])

    await w.find('.file-filter').setValue('x')
    await w.setProps({ currentDir: '/w/src' })
    await flushPromises()
    expect(listCalls).toEqual(['/w', '/w/src', '/w/src'])
    expect((w.find('.file-filter').element as HTMLInputElement).value).toBe('x')
  })

  it('drops a listing that answers after the workspace changed', async () => {
    let answerOld: (entries: DirectoryEntry[]) => void = () => {}
    invokeMock.mockImplementationOnce(() => new Promise((resolve) => (answerOld = resolve as never)))
    const w = await mountSidebar({ currentDir: '/old' })
    await w.setProps({ currentDir: '/empty' })
    await flushPromises()
    answerOld([entry('/old/a.md', false)])
    await flushPromises()
    expect(w.findAll('.tree-row')).toHaveLength(0)
    expect(status(w)).toBe('No files or folders found')
  })

  it('collapses to the expand button only and expands again with the kept state', async () => {
    const w = await mountSidebar()
    await rowByName(w, 'src').trigger('contextmenu', { clientX: 10, clientY: 10 })
    await w.find('.btn-sidebar-toggle').trigger('click')
    expect(w.emitted('update:collapsed')).toEqual([[true]])
    await w.setProps({ collapsed: true })
    expect(w.classes()).toContain('collapsed')
    expect(w.find('.file-tree').exists()).toBe(false)
    expect(w.find('.sidebar-resizer').exists()).toBe(false)
    const expand = w.find('.sidebar-expand')
    expect(expand.text()).toBe('Explorer')
    expect(expand.attributes('title')).toBe('Show sidebar')
    await expand.trigger('click')
    expect(w.emitted('update:collapsed')).toEqual([[true], [false]])
    await w.setProps({ collapsed: false })
    expect(rowNames(w)).toEqual(['src', 'broken', 'notes.md', 'slides.pptx'])
    expect(w.find('.context-menu').exists()).toBe(false)
    expect(listCalls).toEqual(['/w'])
  })

  it('drags the edge with one pointer, clamped, and ends the gesture on its pointer up', async () => {
    const w = await mountSidebar()
    window.innerWidth = 700
    const grip = w.find('.sidebar-resizer')
    expect(grip.attributes('role')).toBe('separator')
    expect(grip.attributes('aria-orientation')).toBe('vertical')
    expect(grip.attributes('title')).toBe('Resize sidebar')

    grip.element.dispatchEvent(new PointerEvent('pointerdown', { pointerId: 1, clientX: 250.4, bubbles: true, cancelable: true }))
    expect(document.documentElement.classList.contains('is-resizing-sidebar')).toBe(true)
    document.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, clientX: 650 }))
    document.dispatchEvent(new PointerEvent('pointermove', { pointerId: 2, clientX: 300 }))
    document.dispatchEvent(new PointerEvent('pointerup', { pointerId: 2 }))
    document.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, clientX: 100 }))
    expect(document.documentElement.classList.contains('is-resizing-sidebar')).toBe(true)
    document.dispatchEvent(new PointerEvent('pointerup', { pointerId: 1 }))
    expect(document.documentElement.classList.contains('is-resizing-sidebar')).toBe(false)
    document.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, clientX: 300 }))
    expect(w.emitted('update:width')).toEqual([[250], [420], [200]])
  })

  it('ends a drag in progress when unmounted', async () => {
    const w = await mountSidebar()
    w.find('.sidebar-resizer').element.dispatchEvent(
      new PointerEvent('pointerdown', { pointerId: 3, clientX: 300, bubbles: true, cancelable: true }),
    )
    expect(document.documentElement.classList.contains('is-resizing-sidebar')).toBe(true)
    w.unmount()
    wrapper = undefined
    expect(document.documentElement.classList.contains('is-resizing-sidebar')).toBe(false)
  })
})
