// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest'

const calls: { command: string; args: Record<string, unknown> }[] = []
const files: Record<string, Uint8Array> = {}

vi.mock('../../../native', () => ({
  invoke: vi.fn(async (command: string, args: Record<string, unknown>) => {
    calls.push({ command, args })
    if (command === 'resolve_local_resource_path') {
      const resource = String(args.resourcePath).replace(/^\.\//, '')
      const path = `/docs/${resource}`
      if (!(path in files)) throw `Resource is not a file: ${path}`
      return path
    }
    if (command === 'read_binary_file') return files[String(args.path)]
    throw `Command ${command} not found`
  }),
  dialog: { message: vi.fn(), save: vi.fn() },
}))

import { ObjectUrlCache } from '../localFiles'
import { failedImageSource, renderMarkdownDocument } from '../markdownDocument'
import { prepareHtmlDocument } from '../htmlDocument'

let urlCounter = 0
beforeEach(() => {
  calls.length = 0
  for (const key of Object.keys(files)) delete files[key]
  URL.createObjectURL = vi.fn(() => `blob:test/${++urlCounter}`)
  URL.revokeObjectURL = vi.fn()
})

const reads = () => calls.filter((call) => call.command === 'read_binary_file').map((call) => call.args.path)

describe('renderMarkdownDocument', () => {
  it('reads an image referenced twice once and shares its URL', async () => {
    files['/docs/pic.png'] = new Uint8Array([1, 2, 3])
    const cache = new ObjectUrlCache()
    const html = await renderMarkdownDocument('![a](pic.png) ![b](./pic.png)', '/docs/a.md', cache, () => true)
    expect(reads()).toEqual(['/docs/pic.png'])
    const urls = [...html.matchAll(/src="([^"]+)"/g)].map((match) => match[1])
    expect(urls).toHaveLength(2)
    expect(urls[0]).toBe(urls[1])
    expect(urls[0]).toMatch(/^blob:/)
  })

  it('turns a link to an image file into a linked image that keeps its href', async () => {
    files['/docs/pic.PNG'] = new Uint8Array([9])
    const cache = new ObjectUrlCache()
    const html = await renderMarkdownDocument('[](pic.PNG?size=2#top) [doc](paper.pdf)', '/docs/a.md', cache, () => true)
    const doc = new DOMParser().parseFromString(html, 'text/html')
    const link = doc.querySelector('a.markdown-image-link')!
    expect(link.getAttribute('href')).toBe('pic.PNG?size=2#top')
    const image = link.querySelector('img.markdown-linked-image')!
    expect(image.getAttribute('alt')).toBe('Image')
    expect(image.getAttribute('src')).toMatch(/^blob:/)
    expect(doc.querySelector('a[href="paper.pdf"]')!.textContent).toBe('doc')
    expect(reads()).toEqual(['/docs/pic.PNG'])
  })

  it('marks a missing image and leaves remote images alone', async () => {
    const cache = new ObjectUrlCache()
    const html = await renderMarkdownDocument('![x](missing.png) ![r](https://a.b/c.png)', '/docs/a.md', cache, () => true)
    const doc = new DOMParser().parseFromString(html, 'text/html')
    const failed = doc.querySelector('img.markdown-image-error')!
    expect(failed.getAttribute('title')).toBe('Failed to load image: Resource is not a file: /docs/missing.png')
    // an empty box: the reference itself is never requested from the page
    expect(failed.getAttribute('src')).toBe(failedImageSource)
    expect(doc.querySelector('img[alt="r"]')!.getAttribute('src')).toBe('https://a.b/c.png')
  })

  it('prunes images no longer in use, but not for a superseded render', async () => {
    files['/docs/one.png'] = new Uint8Array([1])
    files['/docs/two.png'] = new Uint8Array([2])
    const cache = new ObjectUrlCache()
    await renderMarkdownDocument('![](one.png)', '/docs/a.md', cache, () => true)
    await renderMarkdownDocument('![](two.png)', '/docs/a.md', cache, () => false)
    expect([...cache.entries.keys()].sort()).toEqual(['/docs/one.png', '/docs/two.png'])
    await renderMarkdownDocument('![](two.png)', '/docs/a.md', cache, () => true)
    expect([...cache.entries.keys()]).toEqual(['/docs/two.png'])
    expect(URL.revokeObjectURL).toHaveBeenCalledTimes(1)
  })
})

describe('prepareHtmlDocument', () => {
  it('removes scripts, bases, event attributes and javascript links', async () => {
    const html = await prepareHtmlDocument(
      '<!DOCTYPE html><html><head><base href="http://x/"><script>alert(1)</script></head>' +
        '<body ONLOAD="x()"><a href="  JaVaScript:alert(1)" onclick="y()">a</a><a href="#top">b</a>' +
        '<a href="java&#9;scr&#10;ipt:alert(2)">c</a></body></html>',
      '/docs/page.html',
      () => true,
    )
    expect(html).not.toMatch(/script|base|onload|onclick|javascript/i)
    expect(html).toContain('<a>a</a>')
    expect(html).toContain('<a>c</a>')
    expect(html).toContain('href="about:srcdoc#top"')
    expect(html.startsWith('<html>')).toBe(true)
  })

  it('keeps the frame on the page: fragment links name the frame, other links a refused window', async () => {
    const html = await prepareHtmlDocument(
      '<html><body><a href=" #far" target="_self">jump</a><a href="other.html">away</a>' +
        '<a href="https://example.com/" target="_top">out</a><map><area href="x.html"></map>' +
        '<a>no link</a></body></html>',
      '/docs/page.html',
      () => true,
    )
    const doc = new DOMParser().parseFromString(html, 'text/html')
    const links = Array.from(doc.querySelectorAll('a, area')).map((link) => [
      link.getAttribute('href'),
      link.getAttribute('target'),
    ])
    expect(links).toEqual([
      ['about:srcdoc#far', null],
      ['other.html', '_blank'],
      ['https://example.com/', '_blank'],
      ['x.html', '_blank'],
      [null, null],
    ])
  })

  it('inlines local images and style sheets and drops what cannot be read', async () => {
    files['/docs/a.png'] = new Uint8Array([0x89, 0x50])
    files['/docs/site.css'] = new TextEncoder().encode('\uFEFFbody{color:red}')
    const html = await prepareHtmlDocument(
      '<html><head><link rel="stylesheet" href="site.css"><link rel="icon" href="a.png"></head>' +
        '<body><img src="a.png"><img src="gone.png"><img src="//cdn/x.png"><img src="https://a/b.png"></body></html>',
      '/docs/page.html',
      () => true,
    )
    expect(html).toContain('<style>body{color:red}</style>')
    expect(html).toContain('<img src="data:image/png;base64,iVA=">')
    expect(html).not.toContain('gone.png')
    expect(html).toContain('src="//cdn/x.png"')
    expect(html).toContain('src="https://a/b.png"')
    expect(html).toContain('rel="icon"')
  })

  it('drops a refresh, so the frame stays on the page', async () => {
    const html = await prepareHtmlDocument(
      '<html><head><meta http-equiv=" Refresh " content="0; url=other.html"><meta http-equiv="content-type" content="text/html"></head><body>x</body></html>',
      '/docs/page.html',
      () => true,
    )
    expect(html).not.toMatch(/refresh/i)
    expect(html).toContain('content-type')
  })

  it('answers nothing for a superseded render', async () => {
    expect(await prepareHtmlDocument('<p>x</p>', '/docs/p.html', () => false)).toBe('')
  })
})
