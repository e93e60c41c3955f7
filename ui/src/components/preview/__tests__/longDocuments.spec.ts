// @vitest-environment happy-dom
// Long documents: plain text in blocks of lines, and Markdown shown piece by piece, against the
// HTML the whole-document rendering gives.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'

const native = vi.hoisted(() => ({
  invoke: vi.fn(),
  dialog: { message: vi.fn(async () => undefined), save: vi.fn() },
}))
vi.mock('../../../native', () => native)

import PreviewPane from '../../PreviewPane.vue'
import { renderMarkdown } from '../../../lib/markdownRenderer'
import { codeViewRenderings, escapeText, linesPerBlock, plainTextView, sourceLineBlocks } from '../textViews'
import { baseProps } from './fixtures'

let wrapper: VueWrapper | null = null
function pane(props: Partial<typeof baseProps> & Record<string, unknown>) {
  wrapper = mount(PreviewPane, { attachTo: document.body, props: { ...baseProps, ...props } })
  return wrapper
}

const renderedHtml = (w: VueWrapper) => (w.vm as unknown as { renderedHtml: string }).renderedHtml

// Waits until the Markdown rendering has placed its last piece and settled its images.
async function settle(w: VueWrapper, expected: string) {
  for (let i = 0; i < 2000 && renderedHtml(w) !== expected; i++) {
    await new Promise((resolve) => setTimeout(resolve, 0))
    await flushPromises()
  }
}

beforeEach(() => {
  native.invoke.mockReset()
  let urls = 0
  URL.createObjectURL = vi.fn(() => `blob:test/${++urls}`)
  URL.revokeObjectURL = vi.fn()
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})

function longMarkdown(sections: number): string {
  let text = '# Long\n\nIntro with a [ref] link.\n'
  for (let i = 1; i <= sections; i++) {
    text += `\n## Part ${i}\n\nSome *text* of part ${i} & <b>raw</b>, ` + 'words '.repeat(200) + '\n\n'
    text += `- a\n- b\n\n| x | y |\n|---|:-:|\n| ${i} | \`c\` |\n\n\`\`\`ts\nconst n = ${i} // part\n\`\`\`\n`
  }
  return text + '\n[ref]: https://example.com\n'
}

describe('plain text in blocks of lines', () => {
  // The text shown is the text as the HTML parser places it: line ends as line feeds, no NUL.
  it.each([
    ['', 0, ''],
    ['one line', 1, 'one line'],
    ['a\n'.repeat(linesPerBlock), 1, 'a\n'.repeat(linesPerBlock)],
    ['a\n'.repeat(linesPerBlock) + 'b', 2, 'a\n'.repeat(linesPerBlock) + 'b'],
    ['<&>"\r\n'.repeat(linesPerBlock * 2 + 1), 3, '<&>"\n'.repeat(linesPerBlock * 2 + 1)],
    ['a\rb\0c\r\n\r\n', 1, 'a\nbc\n\n'],
    ['a\r'.repeat(linesPerBlock + 1), 2, 'a\n'.repeat(linesPerBlock + 1)],
  ])('%#: the blocks hold exactly the text', (text, blocks, shown) => {
    const pre = plainTextView(text)
    expect(pre.className).toBe('plain-text-body')
    expect(pre.querySelectorAll(':scope > span.text-block')).toHaveLength(blocks)
    expect(pre.textContent).toBe(shown)
    expect(pre.children).toHaveLength(pre.childNodes.length)
  })

  it('shows a long part in blocks while renderedHtml stays one pre of the text', () => {
    const content = Array.from({ length: 250 }, (_, i) => `line ${i + 1} <x>`).join('\n')
    const w = pane({ fileName: 'big.log', content })
    const pre = w.find('.preview-scroll pre.plain-text-body')
    expect(pre.findAll('.text-block')).toHaveLength(3)
    expect(pre.element.textContent).toBe(content)
    expect((w.vm as unknown as { renderedHtml: string }).renderedHtml).toBe(
      `<pre class="plain-text-body">${escapeText(content)}</pre>`,
    )
  })
})

describe('numbered lines in blocks', () => {
  const parse = (html: string) => {
    const holder = document.createElement('div')
    holder.innerHTML = html
    return holder
  }
  const outer = (nodes: NodeListOf<Element>) => [...nodes].map((node) => node.outerHTML)

  it.each([1, linesPerBlock, linesPerBlock + 1, linesPerBlock * 2 + 50])(
    '%i two-line statements of code: the blocks hold the lines of the whole view, in order',
    (count) => {
      const text = Array.from({ length: count }, (_, i) => `let x${i} = "<${i}>" /* a\nb */`).join('\n') + '\n'
      const { html, display } = codeViewRenderings(text, 'javascript')
      const whole = parse(html)
      const shown = parse(display)
      const blocks = shown.querySelectorAll('pre.code-view > code.hljs.language-javascript > span.text-block')
      expect(blocks).toHaveLength(Math.ceil((count * 2) / linesPerBlock))
      for (const block of blocks) expect([...block.children].every((c) => c.className === 'code-line')).toBe(true)
      expect(outer(shown.querySelectorAll('.code-line'))).toEqual(outer(whole.querySelectorAll('.code-line')))
      expect(whole.querySelector('.text-block')).toBeNull()
      expect(shown.textContent).toBe(whole.textContent)
    },
  )

  it.each([
    [[''], 1, ['1 ']],
    [['<b>&"x"</b>', '', 'end'], 1, ['1<b>&"x"</b>', '2 ', '3end']],
    [Array.from({ length: linesPerBlock + 1 }, (_, i) => `s${i}`), 2, null],
  ])('%#: source lines are numbered, escaped and in blocks', (lines, blocks, texts) => {
    const shown = parse(sourceLineBlocks(lines))
    expect(shown.querySelectorAll(':scope > div.text-block')).toHaveLength(blocks)
    const rows = [...shown.querySelectorAll('.text-block > .source-line')]
    expect(rows.map((row) => row.textContent)).toEqual(texts ?? lines.map((line, i) => `${i + 1}${line}`))
  })

  it('shows code in blocks while renderedHtml, which Export Word writes, stays whole', () => {
    const content = Array.from({ length: 150 }, (_, i) => `int a${i};`).join('\n')
    const w = pane({ fileName: 'a.c', content })
    expect(w.findAll('.preview-scroll code > .text-block')).toHaveLength(2)
    expect(w.findAll('.preview-scroll .code-line')).toHaveLength(150)
    expect(renderedHtml(w)).toBe(codeViewRenderings(content, 'c').html)
  })
})

describe('Markdown shown piece by piece', () => {
  it('ends with the DOM and renderedHtml of the whole-document rendering', async () => {
    const text = longMarkdown(30)
    const w = pane({ fileName: 'a.md', filePath: '/w/a.md', content: text })
    await flushPromises()
    const view = w.find('.preview-scroll .markdown-body').element
    const first = view.childNodes.length
    expect(first).toBeGreaterThan(0)
    const expected = new DOMParser().parseFromString(renderMarkdown(text), 'text/html').body.innerHTML
    await settle(w, expected)
    expect(view.childNodes.length).toBeGreaterThan(first)
    expect(view.innerHTML).toBe(expected)
    expect(renderedHtml(w)).toBe(expected)
    expect(view.querySelector('a[href="https://example.com"]')?.textContent).toBe('ref')
  }, 30000)

  it('stops placing the pieces of a render that a newer one replaced', async () => {
    const w = pane({ fileName: 'a.md', filePath: '/w/a.md', content: longMarkdown(30) })
    await flushPromises()
    await w.setProps({ content: '# Short\n' })
    await settle(w, '<h1>Short</h1>\n')
    for (let i = 0; i < 20; i++) await new Promise((resolve) => setTimeout(resolve, 0))
    const view = w.find('.preview-scroll .markdown-body').element
    expect(view.innerHTML).toBe('<h1>Short</h1>\n')
    expect(renderedHtml(w)).toBe('<h1>Short</h1>\n')
  }, 30000)

  it('keeps a local image empty until it is read, then shows its object URL', async () => {
    let release: (path: string) => void = () => {}
    native.invoke.mockImplementation((command: string) =>
      command === 'resolve_local_resource_path'
        ? new Promise((resolve) => (release = resolve))
        : Promise.resolve(new Uint8Array([1])),
    )
    const w = pane({ fileName: 'a.md', filePath: '/w/a.md', content: '![p](p.png "T")' })
    await flushPromises()
    expect(w.find('.markdown-body img').attributes('src')).toBe('')
    release('/w/p.png')
    await settle(w, '<p><img src="blob:test/1" alt="p" title="T"></p>\n')
    expect(w.find('.markdown-body').element.innerHTML).toBe(
      '<p><img src="blob:test/1" alt="p" title="T"></p>\n',
    )
  })
})
