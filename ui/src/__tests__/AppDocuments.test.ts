// App opening documents and stepping through a folder's images.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'

vi.mock(import('../native'), async (importOriginal) => ({
  ...(await importOriginal()),
  invoke: vi.fn(),
  onDragDrop: vi.fn(),
}))

import {
  calls,
  deferred,
  handlers,
  invokeMock,
  lastSavedState,
  mountApp,
  preview,
  segment,
  select,
  sidebar,
  useAppBench,
} from './appHarness'

useAppBench()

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

  it('asks for a further part together with the size, and again when the size chooses another part size', async () => {
    const w = await mountApp()
    let size = 5_000_000
    handlers.get_file_size = () => size
    handlers.read_text_segment = (args) =>
      segment(`part at ${args.offset} of ${args.segmentBytes}`, { is_large: true, total_bytes: size })
    await select(w, '/w/big.log')
    // the first part waits for the size
    expect(invokeMock.mock.calls.slice(-3).map(([name]) => name)).toEqual(['get_file_size', 'read_text_segment', 'save_state'])

    const sizing = deferred<unknown>()
    handlers.get_file_size = () => sizing.promise
    const order = invokeMock.mock.calls.length
    preview(w).vm.$emit('navigate:text-segment', 393_216)
    await flushPromises()
    expect(invokeMock.mock.calls.slice(order)).toEqual([
      ['get_file_size', { path: '/w/big.log' }],
      ['read_text_segment', { path: '/w/big.log', offset: 393_216, segmentBytes: 393_216, encoding: 'utf-8' }],
    ])
    expect(preview(w).props('content')).toBe('part at 0 of 393216')
    sizing.resolve(size)
    await flushPromises()
    expect(preview(w).props()).toMatchObject({ content: 'part at 393216 of 393216', textSegmentLoading: false })
    expect(calls('read_text_segment')).toHaveLength(2)

    // the file has shrunk to 1 MiB since: the part is asked for again in the whole-file size
    size = 1_048_576
    handlers.get_file_size = () => size
    preview(w).vm.$emit('navigate:text-segment', 0)
    await flushPromises()
    expect(calls('read_text_segment').slice(2).map((args) => args?.segmentBytes)).toEqual([393_216, 1_048_576])
    expect(preview(w).props('content')).toBe('part at 0 of 1048576')

    // a size that cannot be read is the error shown, whatever the part's read answers
    size = 5_000_000
    preview(w).vm.$emit('navigate:text-segment', 0)
    await flushPromises()
    handlers.get_file_size = () => Promise.reject('Failed to read metadata /w/big.log: gone')
    handlers.read_text_segment = () => Promise.reject('Failed to open /w/big.log: gone')
    preview(w).vm.$emit('navigate:text-segment', 393_216)
    await flushPromises()
    expect(preview(w).props()).toMatchObject({
      content: '> Error reading file: Failed to read metadata /w/big.log: gone',
      textSegment: null,
      textSegmentLoading: false,
    })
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
    const listed = preview(w).props('imagePaths')
    preview(w).vm.$emit('navigate:image', -1)
    await flushPromises()
    expect(preview(w).props()).toMatchObject({ filePath: '/w/d.gif', imageIndex: 2 })
    expect(lastSavedState()).toMatchObject({ selectedFile: '/w/d.gif' })
    // an unchanged listing keeps the list itself; a changed one replaces it
    expect(preview(w).props('imagePaths')).toBe(listed)
    const entries = handlers.list_directory_entries
    handlers.list_directory_entries = () => [
      ...(entries as () => object[])(),
      { name: 'e.png', path: '/w/e.png', is_dir: false, readable: false },
    ]
    preview(w).vm.$emit('navigate:image', 1)
    await flushPromises()
    expect(preview(w).props('filePath')).toBe('/w/a.png')
    expect(preview(w).props('imagePaths')).toEqual(['/w/a.png', '/w/c.JPG', '/w/d.gif', '/w/e.png'])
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
