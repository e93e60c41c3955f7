// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'

const native = vi.hoisted(() => ({
  invoke: vi.fn(),
  dialog: { message: vi.fn(async () => undefined), save: vi.fn() },
}))
vi.mock('../../../native', () => native)

import PreviewPane from '../../PreviewPane.vue'
import { baseProps, largeSegment } from './fixtures'

const segment = largeSegment({ content: 'log line\n' })



beforeEach(() => {
  native.invoke.mockReset()
  native.dialog.message.mockClear()
  native.dialog.save.mockReset()
  URL.createObjectURL = vi.fn(() => 'blob:test/1')
  URL.revokeObjectURL = vi.fn()
})

const buttonsNamed = (wrapper: ReturnType<typeof mount>, name: string) =>
  wrapper.findAll('button').filter((button) => button.text() === name)

describe('PreviewPane', () => {
  it('navigates the parts of a large file and clamps Go', async () => {
    const wrapper = mount(PreviewPane, {
      props: { ...baseProps, content: 'log line\n', filePath: '/w/big.log', fileName: 'big.log', textSegment: segment },
    })
    const nav = wrapper.find('.text-segment-nav')
    const [first, prev] = nav.findAll('button')
    expect(first.attributes('disabled')).toBeDefined()
    expect(prev.attributes('disabled')).toBeDefined()
    const box = nav.find('input')
    expect((box.element as HTMLInputElement).value).toBe('1')

    await box.setValue('20')
    await box.trigger('keydown', { key: 'Enter' })
    expect((box.element as HTMLInputElement).value).toBe('13')
    await box.setValue('0')
    await buttonsNamed(wrapper, 'Go')[0].trigger('click')
    await box.setValue('')
    await buttonsNamed(wrapper, 'Go')[0].trigger('click')
    expect((box.element as HTMLInputElement).value).toBe('1')
    expect(wrapper.emitted('navigate:text-segment')).toEqual([[4718592], [0]])

    const doc = wrapper.find('.preview-scroll > div')
    expect(doc.classes()).toEqual(expect.arrayContaining(['large-text-document', 'plain-text-document']))
    expect(wrapper.find('.preview-statusbar').text()).toContain('Part: 1 / 13')
    expect(wrapper.find('input[type="search"]').attributes('placeholder')).toBe('Find in part')
  })

  it('steps images with the keys, but not from a field or with Ctrl', async () => {
    native.invoke.mockResolvedValue(new Uint8Array([1, 2]))
    const wrapper = mount(PreviewPane, {
      attachTo: document.body,
      props: {
        ...baseProps,
        filePath: '/w/a.png',
        fileName: 'a.png',
        imagePaths: ['/w/a.png', '/w/b.png'],
        imageIndex: 0,
        imageCount: 2,
      },
    })
    await flushPromises()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight' }))
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', ctrlKey: true }))
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'PageUp', shiftKey: true }))
    const select = wrapper.find('select').element
    select.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }))
    expect(wrapper.emitted('navigate:image')).toEqual([[1], [-1]])
    expect(wrapper.find('.image-preview img').attributes('src')).toBe('blob:test/1')
    expect(wrapper.find('.image-nav span').text()).toBe('1 / 2')
    wrapper.unmount()
  })

  it('shows a failed image read in the image state', async () => {
    native.invoke.mockRejectedValue('Binary file is too large')
    const wrapper = mount(PreviewPane, {
      props: { ...baseProps, filePath: '/w/a.png', fileName: 'a.png', imagePaths: ['/w/a.png'], imageIndex: 0, imageCount: 1 },
    })
    await flushPromises()
    expect(wrapper.find('.image-state').text()).toBe('Failed to load image: Binary file is too large')
  })

  it('exports Word with the rendered body and reports the result', async () => {
    native.dialog.save.mockResolvedValue('/out/notes')
    native.invoke.mockResolvedValue(null)
    const wrapper = mount(PreviewPane, {
      attachTo: document.body,
      props: { ...baseProps, content: 'int a;\n', filePath: '/w/notes.final.c', fileName: 'notes.final.c' },
    })
    await wrapper.find('.export-menu-trigger').trigger('click')
    const item = document.querySelectorAll<HTMLButtonElement>('.export-menu-item')[0]
    expect(item.textContent).toBe('Export Word')
    item.click()
    await flushPromises()
    expect(native.dialog.save).toHaveBeenCalledWith({
      title: 'Export Word',
      defaultPath: 'notes.final.doc',
      filters: [{ name: 'Word Document', extensions: ['doc'] }],
    })
    const [command, args] = native.invoke.mock.calls[0]
    expect(command).toBe('write_export_file')
    expect(args.path).toBe('/out/notes.doc')
    expect(args.content).toContain('<span class="line-number">1</span>')
    expect(native.dialog.message).toHaveBeenCalledWith('Word file exported.', { title: 'Lyrnox 0.5', kind: 'info' })
    expect(document.querySelector('.export-menu-dropdown')).toBeNull()
    wrapper.unmount()
  })

  it('emits settings changes and shows readable status', async () => {
    const wrapper = mount(PreviewPane, {
      props: { ...baseProps, content: '# Hi', filePath: '/w/a.md', fileName: 'a.md', textDetectedEncoding: 'gbk' },
    })
    const selects = wrapper.findAll('select')
    await selects[0].setValue('big5')
    expect(wrapper.emitted('update:text-encoding')).toEqual([['big5']])
    await selects[selects.length - 1].setValue('130')
    expect(wrapper.emitted('update:zoom')).toEqual([[130]])
    expect(wrapper.find('.preview-statusbar').text()).toBe('a.mdEncoding: Auto (GBK)Ready')
    const doc = wrapper.find('.preview-scroll > div')
    expect(doc.classes()).toEqual(['markdown-body', 'theme-light', 'width-standard'])
    expect(doc.attributes('style')).toContain('font-size: 100%')
  })
})
