// The Word export: an HTML document with the Office namespaces, saved under a .doc name.
import { escapeText } from './textViews'

export function exportBaseName(fileName: string): string {
  const base = fileName.replace(/\.[^.]+$/, '') || 'markdown-export'
  return base.replace(/[<>:"/\\|?*]+/g, '-')
}

export function exportPath(chosen: string): string {
  return chosen.toLowerCase().endsWith('.doc') ? chosen : `${chosen}.doc`
}

export function wordDocument(baseName: string, bodyHtml: string): string {
  return [
    '<!DOCTYPE html>',
    '<html xmlns:o="urn:schemas-microsoft-com:office:office" ' +
      'xmlns:w="urn:schemas-microsoft-com:office:word" xmlns="http://www.w3.org/TR/REC-html40">',
    '<head>',
    '  <meta charset="utf-8">',
    `  <title>${escapeText(baseName)}</title>`,
    '  <style>',
    '    body { font-family: Arial, sans-serif; font-size: 11pt; line-height: 1.6; color: #1d1d1f; }',
    '    h1, h2, h3, h4, h5, h6 { line-height: 1.3; margin: 18pt 0 8pt; }',
    '    h1 { font-size: 22pt; } h2 { font-size: 18pt; } h3 { font-size: 14pt; }',
    '    p, ul, ol, blockquote, pre, table { margin-bottom: 10pt; }',
    '    code { font-family: Consolas, monospace; background: #f0f0f3; }',
    '    pre { background: #f6f8fa; padding: 10pt; }',
    '    blockquote { border-left: 3pt solid #007aff; padding-left: 10pt; color: #555; }',
    '    table { border-collapse: collapse; width: 100%; }',
    '    th, td { border: 1px solid #d0d7de; padding: 5pt 7pt; }',
    '    img { max-width: 100%; }',
    '  </style>',
    '</head>',
    `<body>${bodyHtml}</body>`,
    '</html>',
  ].join('\n')
}
