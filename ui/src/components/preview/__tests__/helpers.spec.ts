// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { codeLanguageOf, extensionOf, kindClasses, kindOf, readableExtensions } from '../documentKinds'
import { encodingText, formatSize, rangeText } from '../statusBar'
import { largeSegment } from './fixtures'
import { renderCodeView, renderParagraphs, sourceLines, splitHighlightedLines } from '../textViews'
import { exportBaseName, exportPath, wordDocument } from '../wordExport'
import { captureSelection, truncateSelection } from '../selection'

describe('document kinds', () => {
  it.each([
    ['photo.JPG', 'image'],
    ['paper.pdf', 'pdf'],
    ['report.docx', 'office'],
    ['old.xls', 'office'],
    ['slides.pptx', 'plain'],
    ['notes.final.md', 'markdown'],
    ['book.epub', 'ebook'],
    ['a.txt', 'ebook'],
    ['page.htm', 'html'],
    ['Dockerfile', 'code'],
    ['MAKEFILE', 'code'],
    ['run.bat', 'code'],
    ['README', 'plain'],
    ['notes.', 'plain'],
    ['server.log', 'plain'],
  ])('%s is %s', (name, kind) => {
    expect(kindOf(name)).toBe(kind)
  })

  it('knows extensions, classes and languages', () => {
    expect(extensionOf('Dockerfile')).toBe('dockerfile')
    expect(extensionOf('notes.')).toBe('')
    expect(kindClasses.markdown).toBe('')
    expect(readableExtensions.size).toBe(55)
    expect(readableExtensions.has('htm')).toBe(false)
    expect(codeLanguageOf('dockerfile')).toBe('dockerfile')
    expect(codeLanguageOf('vue')).toBe('xml')
    expect(codeLanguageOf('bash')).toBe('plaintext')
    expect(codeLanguageOf('bat')).toBe('plaintext')
  })
})

describe('text views', () => {
  it('keeps a multi-line token coloured on every line', () => {
    const lines = splitHighlightedLines('<span class="hljs-comment">/* a\nb\nc */</span> x')
    expect(lines).toEqual([
      '<span class="hljs-comment">/* a</span>',
      '<span class="hljs-comment">b</span>',
      '<span class="hljs-comment">c */</span> x',
    ])
  })

  it('numbers code lines and drops the line after a final line feed', () => {
    const html = renderCodeView('a\r\n\nb\n', 'plaintext')
    expect(html).toBe(
      '<pre class="code-view"><code class="hljs language-plaintext">' +
        '<span class="code-line"><span class="line-number">1</span><span class="line-content">a</span></span>' +
        '<span class="code-line"><span class="line-number">2</span><span class="line-content"> </span></span>' +
        '<span class="code-line"><span class="line-number">3</span><span class="line-content">b</span></span>' +
        '</code></pre>',
    )
  })

  it('forms paragraphs', () => {
    expect(renderParagraphs('one\n   two\n \n\nit\'s "x" <b>')).toBe(
      '<p>one two</p><p>it\'s &quot;x&quot; &lt;b&gt;</p>',
    )
    expect(renderParagraphs(' \n\n ')).toBe('')
  })

  it('splits source lines with a last empty line after a final line feed', () => {
    expect(sourceLines('a\r\nb\rc\n')).toEqual(['a', 'b', 'c', ''])
  })
})

describe('status bar', () => {
  it.each([
    [1023, '1023 B'],
    [1024, '1.00 KB'],
    [10239, '10.00 KB'],
    [10240, '10.0 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.00 MB'],
    [5 * 1024 ** 5, '5120.0 TB'],
  ])('%d bytes show as %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text)
  })

  const segment = largeSegment

  it('writes the range', () => {
    expect(rangeText(segment({}))).toBe('Range: 1 B - 384.0 KB / 4.77 MB')
    expect(rangeText(segment({ total_bytes: 0, next_offset: 0 }))).toBe('Range: 0 B - 0 B / 0 B')
    expect(rangeText(null)).toBe('Range: -')
  })

  it('writes the encoding text', () => {
    expect(encodingText('gbk', '', segment({ detected_encoding: 'big5', encoding: 'gbk' }))).toBe(
      'GBK, detected Big5',
    )
    expect(encodingText('auto', 'utf-8', null)).toBe('Auto (UTF-8)')
    expect(encodingText('auto', '', null)).toBe('Auto')
    expect(encodingText('auto', 'windows-1252', null)).toBe('Auto (WINDOWS-1252)')
    expect(encodingText('unicode', 'utf-16le', null)).toBe('Unicode')
  })
})

describe('Word export', () => {
  it.each([
    ['notes.final.md', 'notes.final'],
    ['.env', 'markdown-export'],
    ['a<b>:c"d|e?f*.md', 'a-b-c-d-e-f-'],
    ['plain', 'plain'],
  ])('offers %s as %s.doc', (name, base) => {
    expect(exportBaseName(name)).toBe(base)
  })

  it('appends .doc unless present in any case', () => {
    expect(exportPath('/tmp/out')).toBe('/tmp/out.doc')
    expect(exportPath('/tmp/OUT.DOC')).toBe('/tmp/OUT.DOC')
  })

  it('writes twenty lines with the body and an escaped title', () => {
    const text = wordDocument(`a&b "c" it's`, '<p>x</p>')
    const lines = text.split('\n')
    expect(lines).toHaveLength(20)
    expect(lines[4]).toBe('  <title>a&amp;b &quot;c&quot; it\'s</title>')
    expect(lines[18]).toBe('<body><p>x</p></body>')
    expect(text.endsWith('</html>')).toBe(true)
  })
})

describe('selection capture', () => {
  it('truncates long selections with a notice', () => {
    const text = truncateSelection('x'.repeat(40000))
    expect(text).toBe(`${'x'.repeat(32768)}\n[Selection truncated]`)
    expect(truncateSelection('short')).toBe('short')
  })

  it.each([
    ['a pair across the cut', `${'x'.repeat(32767)}😀tail`, 'x'.repeat(32767)],
    ['a pair ending at the cut', `${'x'.repeat(32766)}😀tail`, `${'x'.repeat(32766)}😀`],
    ['a pair starting after the cut', `${'x'.repeat(32768)}😀`, 'x'.repeat(32768)],
  ])('never splits a surrogate pair: %s', (_, text, kept) => {
    expect(truncateSelection(text)).toBe(`${kept}\n[Selection truncated]`)
  })

  it('reports line numbers of a backwards selection and ignores outside selections', () => {
    document.body.innerHTML =
      '<div id="root"><pre>' +
      Array.from({ length: 12 }, (_, i) => `<span class="code-line"><span class="line-number">${i + 1}</span><span class="line-content">line ${i + 1}</span></span>`).join('') +
      '</pre></div><div id="outside">elsewhere</div>'
    const root = document.getElementById('root')!
    const contents = root.querySelectorAll('.line-content')
    const selection = document.getSelection()!
    selection.removeAllRanges()
    selection.setBaseAndExtent(contents[11].firstChild!, 3, contents[6].firstChild!, 1)
    expect(captureSelection(selection, root)).toMatchObject({ startLine: 7, endLine: 12 })

    const outside = document.getElementById('outside')!.firstChild!
    selection.setBaseAndExtent(outside, 0, outside, 4)
    expect(captureSelection(selection, root)).toBeUndefined()

    selection.setBaseAndExtent(contents[0].firstChild!, 1, contents[0].firstChild!, 1)
    expect(captureSelection(selection, root)).toBeNull()
  })
})
