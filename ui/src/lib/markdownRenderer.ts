// Markdown to HTML for the reader's general view. marked is configured once, here, with our
// own rules for code blocks, raw HTML, links, images and tables: raw HTML shows as text and
// link and image targets are limited to a few schemes, so a document can bring no markup or
// script into the interface.
import { marked, Renderer, type Tokens } from 'marked'
import hljs from 'highlight.js'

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

marked.use({
  renderer,
  gfm: true,
  breaks: false,
  tokenizer: {
    lheading(src: string) {
      return mayHoldSetextHeading(src) ? false : undefined
    },
  },
})

export function renderMarkdown(text: string): string {
  if (!text) return ''
  return marked.parse(text, { async: false }) as string
}

// Image files by extension (lower case, no dot).
export const imageMimeTypes: Record<string, string> = {
  avif: 'image/avif',
  bmp: 'image/bmp',
  gif: 'image/gif',
  heic: 'image/heic',
  heif: 'image/heif',
  ico: 'image/x-icon',
  jfif: 'image/jpeg',
  jpeg: 'image/jpeg',
  jpg: 'image/jpeg',
  png: 'image/png',
  svg: 'image/svg+xml',
  tif: 'image/tiff',
  tiff: 'image/tiff',
  webp: 'image/webp',
}

export function mimeTypeOf(extension: string): string {
  return Object.hasOwn(imageMimeTypes, extension) ? imageMimeTypes[extension] : 'application/octet-stream'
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
  return Object.hasOwn(imageMimeTypes, referenceExtension(reference))
}
