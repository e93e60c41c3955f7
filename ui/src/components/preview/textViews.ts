// The text renderings of the general view: numbered code lines, paragraphs, source lines.
import { highlightCode } from '../../lib/markdownRenderer'

// Escapes "&", "<", ">" and the double quote; the apostrophe stays.
export function escapeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;')
}

export function normaliseLineEnds(text: string): string {
  return text.replace(/\r\n?/g, '\n')
}

// Cuts highlighted HTML into lines, each balanced and wrapped in copies of the spans that are
// open at its start, so a token spanning several lines keeps its colour on each.
export function splitHighlightedLines(html: string): string[] {
  const template = document.createElement('template')
  template.innerHTML = html
  const lines: HTMLSpanElement[] = [document.createElement('span')]

  const append = (text: string, chain: Element[]) => {
    let target: Node = lines[lines.length - 1]
    for (const element of chain) {
      const copy = element.cloneNode(false)
      target.appendChild(copy)
      target = copy
    }
    target.appendChild(document.createTextNode(text))
  }

  const walk = (node: Node, chain: Element[]) => {
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === Node.ELEMENT_NODE) {
        walk(child, [...chain, child as Element])
      } else if (child.nodeType === Node.TEXT_NODE) {
        const pieces = (child.textContent ?? '').split('\n')
        pieces.forEach((piece, index) => {
          if (piece) append(piece, chain)
          if (index < pieces.length - 1) lines.push(document.createElement('span'))
        })
      }
    }
  }
  walk(template.content, [])
  return lines.map((line) => line.innerHTML)
}

// The code view twice from one highlighting: html, whole (what Export Word writes), and display,
// the same lines in blocks of linesPerBlock (span elements of class text-block) for the page.
export function codeViewRenderings(text: string, language: string): { html: string; display: string } {
  const normalised = normaliseLineEnds(text)
  const lines = splitHighlightedLines(highlightCode(normalised, language))
  if (normalised.endsWith('\n')) lines.pop()
  const rows = lines.map(
    (line, i) =>
      `<span class="code-line"><span class="line-number">${i + 1}</span>` +
      `<span class="line-content">${line || ' '}</span></span>`,
  )
  const frame = (body: string) =>
    `<pre class="code-view"><code class="hljs language-${escapeText(language)}">${body}</code></pre>`
  return { html: frame(rows.join('')), display: frame(inBlocks(rows, 'span')) }
}

export function renderCodeView(text: string, language: string): string {
  return codeViewRenderings(text, language).html
}

// The engine decides which blocks with content-visibility: auto are near the screen during a
// frame, but may not paint the ones it has just revealed until something asks for another
// frame: after new content, a few frames are asked for.
export function paintSkippedContent(frames = 4): void {
  if (frames > 0 && typeof requestAnimationFrame === 'function') {
    requestAnimationFrame(() => paintSkippedContent(frames - 1))
  }
}

// Lines per block of a long text view; the style sheet's size estimate of a block that is not
// laid out assumes this many lines.
export const linesPerBlock = 100

// Rows of HTML in blocks of linesPerBlock rows, each block an element of class text-block.
function inBlocks(rows: string[], tag: 'div' | 'span'): string {
  let html = ''
  for (let start = 0; start < rows.length; start += linesPerBlock) {
    html += `<${tag} class="text-block">${rows.slice(start, start + linesPerBlock).join('')}</${tag}>`
  }
  return html
}

// The plain-text view: a pre of class plain-text-body holding the text in blocks of
// linesPerBlock lines (span elements of class text-block), each line with its line feed, in
// order. Built as nodes, so that a part of a large file is placed without passing through the
// HTML parser; the text is what the parser would have made of it: "\r\n" and a lone "\r" are
// line feeds and NUL characters are dropped.
export function plainTextView(content: string): HTMLPreElement {
  const text = /[\r\0]/.test(content) ? normaliseLineEnds(content).replace(/\0/g, '') : content
  const pre = document.createElement('pre')
  pre.className = 'plain-text-body'
  let start = 0
  while (start < text.length) {
    let end = start
    for (let line = 0; line < linesPerBlock && end < text.length; line++) {
      const feed = text.indexOf('\n', end)
      end = feed < 0 ? text.length : feed + 1
    }
    const block = document.createElement('span')
    block.className = 'text-block'
    block.textContent = text.slice(start, end)
    pre.appendChild(block)
    start = end
  }
  return pre
}

export function renderParagraphs(text: string): string {
  const normalised = normaliseLineEnds(text).trim()
  if (!normalised) return ''
  return normalised
    .split(/\n\s*\n+/)
    .map((piece) => piece.replace(/\s*\n\s*/g, ' ').trim())
    .filter((piece) => piece)
    .map((piece) => `<p>${escapeText(piece)}</p>`)
    .join('')
}

// The lines of the source view: "\r\n" and lone "\r" count as line feeds, and a text ending in
// a line feed has a last, empty line.
export function sourceLines(text: string): string[] {
  return normaliseLineEnds(text).split('\n')
}

// The source view's numbered lines, escaped, in blocks of linesPerBlock (div elements of class
// text-block).
export function sourceLineBlocks(lines: string[]): string {
  const rows = lines.map(
    (line, i) =>
      `<div class="source-line"><span class="source-line-number">${i + 1}</span>` +
      `<span class="source-line-content">${escapeText(line || ' ')}</span></div>`,
  )
  return inBlocks(rows, 'div')
}
