// The explorer tree's pure rules: visible rows, icons and tones, full paths, the edge's width
// and where the context menu goes.

import type { DirectoryEntry } from '../../native/types'

export type { DirectoryEntry }

export interface TreeRow extends DirectoryEntry {
  depth: number
  expanded: boolean
  loading: boolean
}

export interface TreeState {
  listings: ReadonlyMap<string, DirectoryEntry[]>
  expanded: ReadonlySet<string>
  loading: ReadonlySet<string>
}

// Rows in display order. Without a filter: the expanded folders' contents. With one (already
// trimmed and lower-cased): every loaded listing is searched, showing matches and the folders
// that lead to them.
export function visibleRows(
  state: TreeState,
  entries: readonly DirectoryEntry[],
  depth: number,
  filter: string,
): TreeRow[] {
  const rows: TreeRow[] = []
  for (const entry of entries) {
    const expanded = state.expanded.has(entry.path)
    const loading = state.loading.has(entry.path)
    const descend = entry.is_dir && (expanded || filter !== '')
    const children = descend
      ? visibleRows(state, state.listings.get(entry.path) ?? [], depth + 1, filter)
      : []
    const match =
      filter === '' ||
      entry.name.toLowerCase().includes(filter) ||
      entry.path.toLowerCase().includes(filter)
    if (filter === '' || match || children.length > 0) {
      rows.push({ ...entry, depth, expanded, loading })
      if (descend) rows.push(...children)
    }
  }
  return rows
}

export type Tone =
  | 'folder'
  | 'book'
  | 'office'
  | 'document'
  | 'pdf'
  | 'web'
  | 'image'
  | 'data'
  | 'sheet'
  | 'database'
  | 'config'
  | 'shell'
  | 'code'
  | 'archive'
  | 'media'
  | 'default'

export type IconName =
  | 'folder-open'
  | 'folder'
  | 'book-open-text'
  | 'file-text'
  | 'globe'
  | 'image'
  | 'braces'
  | 'file-spreadsheet'
  | 'database'
  | 'file-cog'
  | 'square-terminal'
  | 'file-code'
  | 'file-archive'
  | 'music-2'
  | 'video'
  | 'file'

const FILE_RULES: ReadonlyArray<[string[], IconName, Tone]> = [
  [['md', 'markdown', 'mdown', 'epub'], 'book-open-text', 'book'],
  [['doc', 'docx'], 'file-text', 'office'],
  [['txt', 'text', 'log', 'rst', 'adoc'], 'file-text', 'document'],
  [['pdf'], 'file-text', 'pdf'],
  [['html', 'htm'], 'globe', 'web'],
  [
    ['png', 'jpg', 'jpeg', 'gif', 'bmp', 'webp', 'svg', 'ico', 'avif', 'tif', 'tiff', 'heic', 'heif', 'jfif'],
    'image',
    'image',
  ],
  [['json', 'jsonl'], 'braces', 'data'],
  [['csv', 'xls', 'xlsx'], 'file-spreadsheet', 'sheet'],
  [['sql', 'db', 'sqlite'], 'database', 'database'],
  [['yaml', 'yml', 'toml', 'ini', 'conf', 'config', 'env'], 'file-cog', 'config'],
  [['sh', 'bash', 'zsh', 'ps1', 'bat', 'cmd'], 'square-terminal', 'shell'],
  [
    [
      'js', 'jsx', 'ts', 'tsx', 'vue', 'css', 'scss', 'sass', 'less', 'xml', 'rs', 'py', 'java',
      'c', 'h', 'cpp', 'hpp', 'cc', 'cs', 'go', 'php', 'rb', 'swift', 'kt', 'kts', 'scala',
      'gradle', 'dockerfile', 'makefile',
    ],
    'file-code',
    'code',
  ],
  [['zip', '7z', 'rar', 'tar', 'gz', 'bz2', 'xz'], 'file-archive', 'archive'],
  [['mp3', 'wav', 'flac', 'm4a', 'aac', 'ogg'], 'music-2', 'media'],
  [['mp4', 'mkv', 'mov', 'avi', 'webm', 'wmv'], 'video', 'media'],
]

const FILE_RULE_BY_EXTENSION = new Map<string, [IconName, Tone]>()
for (const [extensions, icon, tone] of FILE_RULES) {
  for (const ext of extensions) {
    if (!FILE_RULE_BY_EXTENSION.has(ext)) FILE_RULE_BY_EXTENSION.set(ext, [icon, tone])
  }
}

function iconExtension(name: string): string | null {
  const lower = name.toLowerCase()
  if (lower === 'dockerfile' || lower === 'makefile') return lower
  const dot = lower.lastIndexOf('.')
  return dot < 0 ? null : lower.slice(dot + 1)
}

export function iconAndTone(row: { name: string; is_dir: boolean; expanded?: boolean }): {
  icon: IconName
  tone: Tone
} {
  if (row.is_dir) return { icon: row.expanded ? 'folder-open' : 'folder', tone: 'folder' }
  const ext = iconExtension(row.name)
  const rule = ext === null ? undefined : FILE_RULE_BY_EXTENSION.get(ext)
  return rule ? { icon: rule[0], tone: rule[1] } : { icon: 'file', tone: 'default' }
}

// An entry's full path: its path when that already ends in its name, else path + name.
export function entryFullPath(entry: { name: string; path: string }): string {
  const stripped = entry.path.replace(/[\\/]+$/, '')
  const cut = Math.max(stripped.lastIndexOf('/'), stripped.lastIndexOf('\\'))
  const last = stripped.slice(cut + 1)
  if (last.toLowerCase() === entry.name.toLowerCase()) return entry.path
  const separator = entry.path.includes('\\') ? '\\' : '/'
  return `${stripped}${separator}${entry.name}`
}

export const MIN_SIDEBAR_WIDTH = 200
export const MAX_SIDEBAR_WIDTH = 560

// The explorer's width for a pointer at x: 200 to 560, leaving 280 to its right when it can.
export function clampWidth(x: number, innerWidth: number): number {
  const upper = Math.max(MIN_SIDEBAR_WIDTH, Math.min(MAX_SIDEBAR_WIDTH, innerWidth - 280))
  return Math.max(MIN_SIDEBAR_WIDTH, Math.min(upper, Math.round(x)))
}

export const MENU_WIDTH = 224
export const FOLDER_MENU_HEIGHT = 162
export const FILE_MENU_HEIGHT = 202

// Keeps the context menu 4 pixels inside the window.
export function menuPosition(
  x: number,
  y: number,
  isDir: boolean,
  innerWidth: number,
  innerHeight: number,
): { left: number; top: number } {
  const height = isDir ? FOLDER_MENU_HEIGHT : FILE_MENU_HEIGHT
  return {
    left: Math.max(4, Math.min(x, innerWidth - MENU_WIDTH - 4)),
    top: Math.max(4, Math.min(y, innerHeight - height - 4)),
  }
}

