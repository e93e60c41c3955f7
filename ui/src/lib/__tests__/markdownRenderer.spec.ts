import { describe, expect, it } from 'vitest'
import { Lexer, Marked, marked, Parser } from 'marked'
import {
  blockChunks,
  cleanReference,
  escapeHtml,
  isAnchoredPattern,
  isRemoteReference,
  lexMarkdown,
  normaliseLanguage,
  referenceExtension,
  renderMarkdown,
  renderMarkdownPieces,
  sanitiseUrl,
} from '../markdownRenderer'

describe('sanitiseUrl', () => {
  it.each([
    ['  https://example.com/a  ', 'https://example.com/a'],
    ['HTTP://x', 'HTTP://x'],
    ['mailto:a@b.c', 'mailto:a@b.c'],
    ['blob:lyrnox://localhost/1', 'blob:lyrnox://localhost/1'],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['DATA:IMAGE/WEBP;base64,AA', 'DATA:IMAGE/WEBP;base64,AA'],
    ['data:image/svg+xml;base64,AA', ''],
    ['data:text/html,<b>', ''],
    ['javascript:alert(1)', ''],
    ['JaVaScRiPt:alert(1)', ''],
    ['java\tscript:alert(1)', ''],
    ['java\u0001script:alert(1)', ''],
    [' jav ascript:alert(1)', ''],
    ['file:///etc/passwd', ''],
    ['C:\\pictures\\a.png', ''],
    ['images/a.png', 'images/a.png'],
    ['/abs/a.png', '/abs/a.png'],
    ['\\share\\a.png', '\\share\\a.png'],
    ['#section', '#section'],
    ['//cdn.example/x.png', '//cdn.example/x.png'],
    ['   ', ''],
  ])('%j -> %j', (input, expected) => {
    expect(sanitiseUrl(input)).toBe(expected)
  })
})

describe('renderer overrides', () => {
  it('escapes raw HTML, block and inline', () => {
    expect(renderMarkdown('<div onclick="x()">hi</div>\n')).toBe(
      '&lt;div onclick=&quot;x()&quot;&gt;hi&lt;/div&gt;\n',
    )
    expect(renderMarkdown('a <b>bold</b> c')).toBe('<p>a &lt;b&gt;bold&lt;/b&gt; c</p>\n')
  })

  it('keeps the info string language in the class and highlights with it', () => {
    const html = renderMarkdown('```JS\nconst a = 1\n```\n')
    expect(html).toMatch(/^<pre><code class="hljs language-JS">/)
    expect(html).toContain('<span class="hljs-keyword">const</span>')
    expect(html).not.toContain('\n</code>')
  })

  it.each([
    ['```nosuchlang\nx < y\n```\n'],
    ['```js title="a"\nconst a\n```\n'],
    ['    indented code\n'],
  ])('falls back to plaintext for %j', (source) => {
    const html = renderMarkdown(source)
    expect(html).toContain('class="hljs language-plaintext"')
    expect(html).not.toContain('<span')
  })

  it('renders links through the sanitiser', () => {
    expect(renderMarkdown('[go](https://a.b "T<")')).toBe(
      '<p><a href="https://a.b" title="T&lt;">go</a></p>\n',
    )
    expect(renderMarkdown('[go *now*](javascript:alert(1))')).toBe('<p>go <em>now</em></p>\n')
    expect(renderMarkdown('[x](file:///etc/passwd)')).toBe('<p>x</p>\n')
  })

  it('renders images through the sanitiser', () => {
    expect(renderMarkdown('![a "b"](pic.png)')).toBe('<p><img src="pic.png" alt="a &quot;b&quot;"></p>\n')
    expect(renderMarkdown('![alt](C:\\p\\a.png)')).toBe('<p>alt</p>\n')
    expect(renderMarkdown('![alt](data:image/svg+xml;base64,AA)')).toBe('<p>alt</p>\n')
    expect(renderMarkdown('![t](a.png "Title")')).toBe('<p><img src="a.png" alt="t" title="Title"></p>\n')
  })

  it('renders tables in a wrapper, with alignment only where given', () => {
    expect(renderMarkdown('| a | b |\n|---|:-:|\n| *1* | <i> |\n')).toBe(
      '<div class="table-wrap"><table><thead><tr><th>a</th><th align="center">b</th></tr></thead>' +
        '<tbody><tr><td><em>1</em></td><td align="center">&lt;i&gt;</td></tr></tbody></table></div>',
    )
    expect(renderMarkdown('| a |\n|---|\n')).toBe(
      '<div class="table-wrap"><table><thead><tr><th>a</th></tr></thead><tbody></tbody></table></div>',
    )
  })

  it('answers the empty text for an empty document', () => {
    expect(renderMarkdown('')).toBe('')
  })
})

describe('helpers', () => {
  it('escapes the five characters', () => {
    expect(escapeHtml(`&<>"'`)).toBe('&amp;&lt;&gt;&quot;&#39;')
  })

  it('normalises languages', () => {
    expect(normaliseLanguage('JS')).toBe('JS')
    expect(normaliseLanguage('')).toBe('plaintext')
    expect(normaliseLanguage('klingon')).toBe('plaintext')
  })

  it('handles references', () => {
    expect(isRemoteReference('HTTPS://x')).toBe(true)
    expect(isRemoteReference('mailto:x')).toBe(false)
    expect(cleanReference('a%20b.png?x=1#top')).toBe('a b.png')
    expect(cleanReference('bad%zz.png')).toBe('bad%zz.png')
    expect(referenceExtension('pic.PNG?size=2#top')).toBe('png')
    expect(referenceExtension('noext')).toBe('noext')
  })
})

describe('setext headings', () => {
  // The quick check before marked's setext pattern must never change what marked finds: the
  // configured instance and a plain one give the same tokens.
  const plain = new Marked({ gfm: true, breaks: false })
  it.each([
    ['Title\n=====\n\nText'],
    ['Title\nover two lines\n---\n'],
    ['Title\n   ===   \nafter'],
    ['Title\n    ===\n'],
    ['Para\n\n---\n'],
    ['Para\n \t\n===\n'],
    ['- item\n---\n'],
    ['> quote\n===\n'],
    ['| a | b |\n|---|---|\n| 1 | 2 |\n'],
    ['[ref]: /url\nTitle\n===\n'],
    ['Text\n-\n'],
    ['Text\n=\r\n'],
    ['Only a paragraph\nwith two lines'],
    ['```\ncode\n```\n---\n'],
  ])('%j', (text) => {
    expect(marked.lexer(text)).toEqual(plain.lexer(text))
  })
})

describe('lexing in pieces', () => {
  // Pieces of every kind of block, with blank lines inside fences, raw HTML, lists and quotes;
  // lexed whole and in the smallest pieces, they must give the same tokens.
  const snippets = [
    '# Heading\n',
    'Para one\nstill one\n',
    'Setext\n===\n',
    '- a\n- b\n',
    '- loose\n\n- list\n',
    '1. one\n\n   more of one\n2. two\n',
    '```js\nconst a = 1\n\nconst b = 2\n```\n',
    '~~~~\n```\n\ninside\n~~~~\n',
    '    indented\n\n    code\n',
    '> quote\n>\n> more\n',
    '> lazy\ncontinuation\n',
    '<!-- comment\n\n# not a heading\n-->\n',
    '<script>\nlet x = 1\n\nlet y = 2\n</script>\n',
    '<div>\nblock html\n</div>\n',
    '| a | b |\n|---|:-:|\n| 1 | 2 |\n',
    '[ref]: https://example.com "Title"\n',
    'A [ref] link and [other][ref].\n',
    '***\n',
    'Text with <b>inline</b> tag.\n',
    '- item\n\n  ```\n  code\n\n  ```\n',
    '```\nunclosed fence\n\nstill code\n',
    'See www.example.com, https://a.b/c?d=1 (x) and ftp://f.g; mail a.b+c@d-e.org, mailto:x@y.zz, xmpp:u@h.org/r.\n',
    '*em* **strong** _u_ __uu__ ~~del~~ ~one~ `code` ``co`de`` \\* not em, a\\\nbreak and two  \nspaces.\n',
    '[link](u "t") ![img](p.png \'t\') [ref] [r][ref] [nolink] <span a="1">tag</span> <!-- c --> <https://auto.link>\n',
    '| *a* | [b](u) |\n|---|---|\n| `c` www.d.ee | e@f.gg ~~h~~ |\n',
  ]
  const documents = [
    snippets.join('\n'),
    snippets.slice().reverse().join('\n\n'),
    snippets.map((s, i) => snippets[(i * 7) % snippets.length] + '\n' + s).join('\n'),
    'a\r\n\r\nb\rc\n',
  ]
  it.each(documents.map((text, i) => [i, text]))('document %i', (_i, text) => {
    const whole = new Lexer(marked.defaults).lex(text)
    expect(blockChunks(text.replace(/\r\n?/g, '\n'), 1).length).toBeGreaterThan(1)
    expect(lexMarkdown(text, marked.defaults, 1)).toEqual(whole)
    expect(renderMarkdown(text)).toBe(marked.parser(whole))
  })

  it('lexes table cells and other inline text like marked itself', () => {
    for (const text of snippets.filter((s) => !s.startsWith('|'))) {
      expect(marked.parseInline(text)).toBe(Parser.parseInline(Lexer.lexInline(text, marked.defaults), marked.defaults))
    }
  })

  it.each([
    ['^a', true],
    ['^a|^b', true],
    ['^(?:a|b)|^c', true],
    ['^a|b', false],
    ['a|^b', false],
    ['^[|]b|^c', true],
    ['^\\|b', true],
    ['^(a|b)c|d', false],
    ['^a|', false],
  ])('treats %j as anchored: %j', (source, anchored) => {
    expect(isAnchoredPattern(source)).toBe(anchored)
  })

  // Without the reference definition, the blocks are lexed as the pieces go.
  const withoutDefinitions = documents.map((text) => text.replace(/^\[ref\]:.*\n/gm, ''))
  it.each([...documents, ...withoutDefinitions].map((text, i) => [i, text]))('document %i rendered in pieces', (_i, text) => {
    const whole = renderMarkdown(text)
    for (const [pieceLength, chunkLength] of [[1, 1], [40, 1], [40, 200], [1 << 20, undefined]]) {
      const pieces = [...renderMarkdownPieces(text, pieceLength, chunkLength)]
      expect(pieces.join('')).toBe(whole)
      if (pieceLength === 1) expect(pieces.length).toBeGreaterThan(2)
    }
  })

  it('renders a reference defined after its use, and nothing for no text, in pieces', () => {
    const text = 'A [late] link.\n\n' + 'Filler paragraph.\n\n'.repeat(20) + '[late]: https://example.com\n'
    const pieces = [...renderMarkdownPieces(text, 1, 1)]
    expect(pieces[0]).toBe('<p>A <a href="https://example.com">late</a> link.</p>\n')
    expect(pieces.join('')).toBe(renderMarkdown(text))
    expect([...renderMarkdownPieces('')]).toEqual([])
  })

  it('never cuts inside fences, raw HTML or before a list item', () => {
    const text = '```\na\n\nb\n```\n\n<!--\n\nc\n-->\n\n- d\n\n- e\n\nf\n'
    expect(blockChunks(text, 1)).toEqual(['```\na\n\nb\n```\n\n', '<!--\n\nc\n-->\n\n- d\n\n- e\n\n', 'f\n'])
  })
})
