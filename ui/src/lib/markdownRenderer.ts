// Markdown to HTML for the reader's general view. marked is configured once, here, with our
// own rules for code blocks, raw HTML, links, images and tables: raw HTML shows as text and
// link and image targets are limited to a few schemes, so a document can bring no markup or
// script into the interface.
import { Lexer, marked, Renderer, type MarkedOptions, type Token, type Tokens } from 'marked'
import hljs from './highlighter'
import { imageExtensions } from './imageTypes'

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;')
}

export function normaliseLanguage(name: string): string {
  return name && hljs.getLanguage(name) ? name : 'plaintext'
}

export function highlightCode(code: string, language: string): string {
  return hljs.highlight(code, { language: normaliseLanguage(language), ignoreIllegals: true }).value
}

const allowedSchemes = /^(?:data:image\/(?:png|jpeg|gif|webp|avif);|https?:|blob:|mailto:)/i
const anyScheme = /^[a-zA-Z][a-zA-Z\d+.-]*:/

export function sanitiseUrl(target: string): string {
  const trimmed = target.trim()
  if (!trimmed) return ''
  // Control characters, tabs and line breaks inside a scheme must not hide it.
  // eslint-disable-next-line no-control-regex
  const probe = trimmed.replace(/[\u0000-\u0020]/g, '')
  if (allowedSchemes.test(probe)) return trimmed
  if (anyScheme.test(probe)) return ''
  return trimmed
}

function titleAttribute(title: string | null | undefined): string {
  return title ? ` title="${escapeHtml(title)}"` : ''
}

const renderer = new Renderer()

renderer.code = function ({ text, lang }: Tokens.Code): string {
  const language = normaliseLanguage(lang ?? '')
  return `<pre><code class="hljs language-${escapeHtml(language)}">${highlightCode(text, language)}</code></pre>`
}

renderer.html = function ({ text }: Tokens.HTML | Tokens.Tag): string {
  return escapeHtml(text)
}

renderer.link = function ({ href, title, tokens }: Tokens.Link): string {
  const url = sanitiseUrl(href)
  const inner = this.parser.parseInline(tokens)
  if (!url) return inner
  return `<a href="${escapeHtml(url)}"${titleAttribute(title)}>${inner}</a>`
}

renderer.image = function ({ href, title, text }: Tokens.Image): string {
  const url = sanitiseUrl(href)
  if (!url) return escapeHtml(text)
  return `<img src="${escapeHtml(url)}" alt="${escapeHtml(text)}"${titleAttribute(title)}>`
}

renderer.table = function (token: Tokens.Table): string {
  const cell = (tag: 'th' | 'td', value: Tokens.TableCell, align: string | null) =>
    `<${tag}${align ? ` align="${align}"` : ''}>${marked.parseInline(value.text) as string}</${tag}>`
  const head = token.header.map((value, i) => cell('th', value, token.align[i] ?? null)).join('')
  const body = token.rows
    .map((row) => `<tr>${row.map((value, i) => cell('td', value, token.align[i] ?? null)).join('')}</tr>`)
    .join('')
  return `<div class="table-wrap"><table><thead><tr>${head}</tr></thead><tbody>${body}</tbody></table></div>`
}

// marked finds setext headings ("Title" over a line of = or -) with one pattern that walks the
// rest of the paragraph one character at a time; the web view's regular-expression engine runs
// that pattern through its slow interpreter, which made a 1 MiB document take tens of seconds.
// A setext heading needs such an underline before the first blank line, so a block without one
// skips the pattern; every other block goes to marked's own tokenizer (false), unchanged.
const blankLine = /\n[ \t]*\n/
const setextUnderline = /\n {0,3}(?:=+|-+)[ \t]*(?:\n|$)/

function mayHoldSetextHeading(src: string): boolean {
  const blank = src.search(blankLine)
  return setextUnderline.test(blank < 0 ? src : src.slice(0, blank + 1))
}

// marked's block lexer cuts the token it found off the front of the remaining text and runs its
// patterns on the rest; in the web view every pattern run on such a fresh remainder costs time in
// proportion to its length, so a long document takes time in the square of its length. The text
// is therefore handed to one lexer in pieces that end where no block can continue: before a line
// that starts in the first column after a blank line, is no list item, and lies outside fenced
// code and outside raw HTML blocks that may hold blank lines. The lexer keeps its state (link
// definitions, the tokens so far) from piece to piece, so the tokens are those of the whole text.
const fenceOpen = /^ {0,3}(`{3,}(?=[^`]*$)|~{3,})/
const rawHtmlOpen = /^ {0,3}(?:<(script|pre|style|textarea)(?=[\s>]|$)|<!--|<\?|<![A-Za-z]|<!\[CDATA\[)/i
const listItemStart = /^(?:[*+-]|\d{1,9}[.)])(?:[ \t]|$)/
const blankText = /^[ \t]*$/

function rawHtmlEnd(open: RegExpExecArray): RegExp {
  if (open[1]) return new RegExp(`</${open[1]}>`, 'i')
  const start = open[0].trimStart()
  if (start.startsWith('<!--')) return /-->/
  if (start.startsWith('<?')) return /\?>/
  if (start.startsWith('<![CDATA[')) return /\]\]>/
  return />/
}

export function blockChunks(text: string, size = 32768): string[] {
  return [...blockChunkStream(text, size)]
}

// The chunks of blockChunks one at a time, as they are needed; the first may be cut from
// firstSize characters on.
function* blockChunkStream(text: string, size = 32768, firstSize = size): Generator<string, void, undefined> {
  let emitted = false
  let start = 0
  let position = 0
  let previousBlank = false
  let fence: { marker: string; length: number } | null = null
  let htmlEnd: RegExp | null = null
  while (position < text.length) {
    const lineEnd = text.indexOf('\n', position)
    const next = lineEnd < 0 ? text.length : lineEnd + 1
    const line = text.slice(position, lineEnd < 0 ? text.length : lineEnd)
    if (fence) {
      const close = /^ {0,3}(`+|~+)[ \t]*$/.exec(line)
      if (close && close[1][0] === fence.marker && close[1].length >= fence.length) fence = null
    } else if (htmlEnd) {
      if (htmlEnd.test(line)) htmlEnd = null
    } else {
      const first = line.charCodeAt(0)
      if (previousBlank && position - start >= (emitted ? size : firstSize) && first > 32 && !listItemStart.test(line)) {
        yield text.slice(start, position)
        emitted = true
        start = position
      }
      const opensFence = fenceOpen.exec(line)
      const opensHtml = opensFence ? null : rawHtmlOpen.exec(line)
      if (opensFence) fence = { marker: opensFence[1][0], length: opensFence[1].length }
      else if (opensHtml) {
        const end = rawHtmlEnd(opensHtml)
        if (!end.test(line.slice(opensHtml.index + opensHtml[0].length))) htmlEnd = end
      }
    }
    previousBlank = blankText.test(line)
    position = next
  }
  if (start < text.length || !emitted) yield text.slice(start)
}

// Most of marked's rules are anchored at the start of the text ("^a|^b"), yet the web view's
// regular-expression engine tries such a pattern at every position of the text until it gives
// up, so every failed attempt costs time in proportion to the rest of the paragraph or piece.
// A sticky copy of the same pattern is tried at the start only. Only patterns whose every
// top-level alternative begins with "^" are copied, and none with the g, m or y flag, so each
// copy matches exactly what its original matches.
export function isAnchoredPattern(source: string): boolean {
  let depth = 0
  let inClass = false
  let atStart = true
  for (let i = 0; i < source.length; i++) {
    const c = source[i]
    if (atStart) {
      if (c !== '^') return false
      atStart = false
    }
    if (c === '\\') i++
    else if (inClass) inClass = c !== ']'
    else if (c === '[') inClass = true
    else if (c === '(') depth++
    else if (c === ')') depth--
    else if (c === '|' && depth === 0) atStart = true
  }
  return !atStart
}

class StickyPattern extends RegExp {
  exec(text: string): RegExpExecArray | null {
    this.lastIndex = 0
    return super.exec(text)
  }
}

const stickyGroups = new WeakMap<object, object>()

function stickyGroup<Group extends Record<string, RegExp>>(group: Group): Group {
  let sticky = stickyGroups.get(group) as Group | undefined
  if (!sticky) {
    const copy: Record<string, RegExp> = {}
    for (const [name, rule] of Object.entries(group)) {
      const anchored = rule instanceof RegExp && !/[gmy]/.test(rule.flags) && isAnchoredPattern(rule.source)
      copy[name] = anchored ? new StickyPattern(rule.source, `${rule.flags}y`) : rule
    }
    sticky = copy as Group
    stickyGroups.set(group, sticky)
  }
  return sticky
}

function newLexer(options?: MarkedOptions): Lexer {
  const lexer = new Lexer(options)
  const rules = lexer.tokenizer.rules
  lexer.tokenizer.rules = { ...rules, block: stickyGroup(rules.block), inline: stickyGroup(rules.inline) }
  return lexer
}

function lexInline(src: string, options?: MarkedOptions): Token[] {
  return newLexer(options).inlineTokens(src.replace(/\r\n|\r/g, '\n'))
}

export function lexMarkdown(src: string, options?: MarkedOptions, size?: number): Token[] {
  const lexer = newLexer(options)
  for (const chunk of blockChunks(src.replace(/\r\n|\r/g, '\n'), size)) lexer.blockTokens(chunk, lexer.tokens)
  for (const next of lexer.inlineQueue) {
    lexer.state.inRawBlock = false
    lexer.inlineTokens(next.src, next.tokens)
  }
  lexer.inlineQueue = []
  return lexer.tokens
}

marked.use({
  renderer,
  gfm: true,
  breaks: false,
  tokenizer: {
    lheading(src: string) {
      return mayHoldSetextHeading(src) ? false : undefined
    },
  },
  hooks: {
    provideLexer(block?: boolean) {
      return block ?? this.block ? lexMarkdown : lexInline
    },
  },
})

export function renderMarkdown(text: string): string {
  if (!text) return ''
  return marked.parse(text, { async: false }) as string
}

// Every array reachable from the tokens: the lists that the lexer's queue of inline work fills.
function tokenLists(tokens: Token[], into: Set<unknown>): Set<unknown> {
  const walk = (value: unknown) => {
    if (Array.isArray(value)) {
      into.add(value)
      for (const item of value) walk(item)
    } else if (value && typeof value === 'object') {
      for (const child of Object.values(value)) if (typeof child === 'object') walk(child)
    }
  }
  walk(tokens)
  return into
}

// The HTML of renderMarkdown, one piece after another, so that the first screen can be shown
// before the rest is rendered: the concatenation of the pieces is exactly renderMarkdown's
// answer. Each piece lexes the inline text of its own blocks and renders them; a piece holds
// whole top-level blocks of about pieceLength characters of source, the first fewer. The
// blocks are lexed a chunk of the text ahead of the pieces, unless the text may define a link
// reference (which may follow its use): then the blocks of the whole text are lexed first.
export function* renderMarkdownPieces(
  text: string,
  pieceLength = 16384,
  chunkLength?: number,
): Generator<string, void, undefined> {
  if (!text) return
  const lexer = newLexer(marked.defaults)
  // The first chunk is no longer than the first piece needs.
  const source = text.replace(/\r\n|\r/g, '\n')
  const chunks = blockChunkStream(source, chunkLength, Math.min(chunkLength ?? 32768, pieceLength / 4))
  let more = true
  const lexChunk = () => {
    const next = chunks.next()
    if (next.done) more = false
    else lexer.blockTokens(next.value, lexer.tokens)
  }
  if (text.includes(']:')) while (more) lexChunk()
  const tokens: Token[] = lexer.tokens
  const queue = lexer.inlineQueue
  let queued = 0
  let start = 0
  let limit = pieceLength / 4
  for (;;) {
    // one token more than the piece takes is lexed, so the piece knows what follows it
    while (start >= tokens.length - 1 && more) lexChunk()
    if (start >= tokens.length) return
    let end = start
    let length = 0
    // consecutive top-level text tokens make one paragraph: never cut between them
    while (end < tokens.length && (length < limit || tokens[end].type === 'text')) {
      length += tokens[end++].raw.length
      while (end >= tokens.length - 1 && more) lexChunk()
    }
    const piece = tokens.slice(start, end)
    const lists = tokenLists(piece, new Set())
    while (queued < queue.length && lists.has(queue[queued].tokens)) {
      lexer.state.inRawBlock = false
      lexer.inlineTokens(queue[queued].src, queue[queued].tokens)
      queued++
    }
    yield marked.parser(piece)
    start = end
    limit = pieceLength
  }
}

export function isRemoteReference(reference: string): boolean {
  return /^(https?:|data:|blob:)/i.test(reference)
}

export function cleanReference(reference: string): string {
  const cut = reference.split('#')[0].split('?')[0]
  try {
    return decodeURIComponent(cut)
  } catch {
    return cut
  }
}

export function referenceExtension(reference: string): string {
  const cut = reference.split('?')[0].split('#')[0]
  const dot = cut.lastIndexOf('.')
  return (dot < 0 ? cut : cut.slice(dot + 1)).toLowerCase()
}

export function isImageReference(reference: string): boolean {
  return imageExtensions.has(referenceExtension(reference))
}
