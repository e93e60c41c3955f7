import { afterEach, describe, expect, it, vi } from 'vitest'
import { copyText } from '../clipboard'

describe('copyText', () => {
  afterEach(() => {
    vi.unstubAllGlobals()
    vi.restoreAllMocks()
  })

  it('writes through the clipboard', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined)
    vi.stubGlobal('navigator', { clipboard: { writeText } })
    const exec = vi.fn()
    document.execCommand = exec
    await copyText('hello')
    expect(writeText).toHaveBeenCalledWith('hello')
    expect(exec).not.toHaveBeenCalled()
  })

  it('falls back to the copy command through a hidden text area that is removed again', async () => {
    vi.stubGlobal('navigator', { clipboard: { writeText: vi.fn().mockRejectedValue(new Error('no')) } })
    let copied = ''
    document.execCommand = vi.fn(() => {
      const area = document.querySelector('textarea') as HTMLTextAreaElement
      copied = area.value
      expect(area.style.position).toBe('fixed')
      expect(area.style.opacity).toBe('0')
      return true
    })
    await copyText('C:\\w\\a.md')
    expect(copied).toBe('C:\\w\\a.md')
    expect(document.querySelector('textarea')).toBeNull()
  })
})
