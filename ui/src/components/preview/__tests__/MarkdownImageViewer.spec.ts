// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import MarkdownImageViewer from '../MarkdownImageViewer.vue'

const open = () =>
  mount(MarkdownImageViewer, { props: { src: 'blob:x', title: 'Pic', naturalWidth: 200, naturalHeight: 100 } })
const button = (wrapper: ReturnType<typeof open>, title: string) => wrapper.find(`button[title="${title}"]`)
const zoomText = (wrapper: ReturnType<typeof open>) => wrapper.find('.markdown-image-viewer-zoom').text()

describe('MarkdownImageViewer', () => {
  it('opens fitted and steps out of fit mode to 125% or 75%', async () => {
    const wrapper = open()
    expect(zoomText(wrapper)).toBe('Fit')
    expect(button(wrapper, 'Fit image to window').attributes('disabled')).toBeDefined()
    await button(wrapper, 'Zoom in').trigger('click')
    expect(zoomText(wrapper)).toBe('125%')
    expect(wrapper.find('img').attributes('style')).toContain('width: 250px')
    await button(wrapper, 'Fit image to window').trigger('click')
    await button(wrapper, 'Zoom out').trigger('click')
    expect(zoomText(wrapper)).toBe('75%')
    await button(wrapper, 'Fit image to window').trigger('click')
    await button(wrapper, 'Reset zoom').trigger('click')
    expect(zoomText(wrapper)).toBe('100%')
    expect(button(wrapper, 'Reset zoom').attributes('disabled')).toBeDefined()
  })

  it('holds the zoom within 25% and 400%', async () => {
    const wrapper = open()
    for (let i = 0; i < 20; i++) await button(wrapper, 'Zoom in').trigger('click')
    expect(zoomText(wrapper)).toBe('400%')
    expect(button(wrapper, 'Zoom in').attributes('disabled')).toBeDefined()
    for (let i = 0; i < 20; i++) await button(wrapper, 'Zoom out').trigger('click')
    expect(zoomText(wrapper)).toBe('25%')
    expect(button(wrapper, 'Zoom out').attributes('disabled')).toBeDefined()
  })

  it('closes from its button or its own background only', async () => {
    const wrapper = open()
    await wrapper.find('img').trigger('click')
    expect(wrapper.emitted('close')).toBeUndefined()
    await wrapper.find('.markdown-image-viewer-viewport').trigger('click')
    await button(wrapper, 'Close image viewer').trigger('click')
    expect(wrapper.emitted('close')).toHaveLength(2)
    expect(wrapper.attributes('aria-label')).toBe('Pic')
  })
})
