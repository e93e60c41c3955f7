// What kind of document a file is, decided from its name alone.
import { imageExtensions } from '../../lib/imageTypes'

export type DocumentKind = 'image' | 'pdf' | 'office' | 'markdown' | 'ebook' | 'html' | 'code' | 'plain'

const words = (text: string) => new Set(text.split(' '))

export const pdfExtensions = words('pdf')
export const officeExtensions = words('doc docx xls xlsx')
export const markdownExtensions = words('md markdown mdown')
export const ebookExtensions = words('epub txt text')
export const htmlExtensions = words('html htm')
export const codeExtensions = words(
  'js jsx ts tsx vue css scss sass less json jsonl yaml yml toml xml rs py java c h cpp hpp cc cs ' +
    'go php rb swift kt kts scala sh bash zsh ps1 bat cmd sql dockerfile makefile gradle',
)
export const readableExtensions = words(
  'md markdown mdown epub txt text log rst adoc csv json jsonl yaml yml toml ini conf config js jsx ' +
    'ts tsx vue html css scss sass less xml rs py java c h cpp hpp cc cs go php rb swift kt kts ' +
    'scala sh bash zsh ps1 bat cmd sql dockerfile makefile gradle',
)

// The text after the last "." of the name, lower-cased; a name without "." is its own extension.
export function extensionOf(fileName: string): string {
  const dot = fileName.lastIndexOf('.')
  return (dot < 0 ? fileName : fileName.slice(dot + 1)).toLowerCase()
}

export function kindOf(fileName: string): DocumentKind {
  const extension = extensionOf(fileName)
  if (imageExtensions.has(extension)) return 'image'
  if (pdfExtensions.has(extension)) return 'pdf'
  if (officeExtensions.has(extension)) return 'office'
  if (markdownExtensions.has(extension)) return 'markdown'
  if (ebookExtensions.has(extension)) return 'ebook'
  if (htmlExtensions.has(extension)) return 'html'
  if (codeExtensions.has(extension)) return 'code'
  return 'plain'
}

export const kindClasses: Record<DocumentKind, string> = {
  image: 'image-document',
  pdf: 'pdf-document',
  office: 'office-document',
  markdown: '',
  ebook: 'ebook-document',
  html: 'html-document',
  code: 'code-document',
  plain: 'plain-text-document',
}

const languageMap: Record<string, string> = {}
for (const [language, extensions] of Object.entries({
  c: 'c h',
  cpp: 'cc cpp hpp',
  csharp: 'cs',
  css: 'css',
  less: 'less',
  scss: 'scss sass',
  javascript: 'js jsx',
  typescript: 'ts tsx',
  json: 'json jsonl',
  yaml: 'yaml yml',
  toml: 'toml',
  xml: 'xml vue',
  rust: 'rs',
  python: 'py',
  java: 'java',
  go: 'go',
  php: 'php',
  ruby: 'rb',
  swift: 'swift',
  kotlin: 'kt kts',
  scala: 'scala',
  bash: 'sh zsh',
  powershell: 'ps1',
  dos: 'cmd',
  sql: 'sql',
  dockerfile: 'dockerfile',
  makefile: 'makefile',
  gradle: 'gradle',
})) {
  for (const extension of extensions.split(' ')) languageMap[extension] = language
}

// The highlight.js language of a code file's extension ("plaintext" when it has none).
export function codeLanguageOf(extension: string): string {
  return Object.hasOwn(languageMap, extension) ? languageMap[extension] : 'plaintext'
}
