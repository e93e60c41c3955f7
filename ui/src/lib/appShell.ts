// The root component's pure rules: which command reads a file, how the stored settings are
// taken back at start, the size of a text part and the agent context text.

import { MAX_SIDEBAR_WIDTH, MIN_SIDEBAR_WIDTH } from '../components/sidebar/tree'
import { imageExtensions } from './imageTypes'
import type { TextSegment } from '../native/types'

export type FileKind = 'image' | 'pdf' | 'epub' | 'office' | 'text' | 'other'

const OFFICE_EXTENSIONS = new Set(['doc', 'docx', 'xls', 'xlsx'])

export const READABLE_TEXT_EXTENSIONS = new Set([
  'md', 'markdown', 'mdown', 'txt', 'text', 'log', 'rst', 'adoc', 'csv', 'json', 'jsonl', 'yaml',
  'yml', 'toml', 'ini', 'conf', 'config', 'js', 'jsx', 'ts', 'tsx', 'vue', 'html', 'css', 'scss',
  'sass', 'less', 'xml', 'rs', 'py', 'java', 'c', 'h', 'cpp', 'hpp', 'cc', 'cs', 'go', 'php', 'rb',
  'swift', 'kt', 'kts', 'scala', 'sh', 'bash', 'zsh', 'ps1', 'bat', 'cmd', 'sql', 'dockerfile',
  'makefile', 'gradle',
])

// One part of a large text file is this long; a file up to one MiB is read in one piece.
export const WHOLE_TEXT_BYTES = 1_048_576
export const PART_TEXT_BYTES = 393_216

export type { TextSegment }

export interface ReaderSelection {
  text: string
  startLine: number | null
  endLine: number | null
}

export interface Settings {
  currentDir: string
  selectedFile: string
  zoom: number
  readingTheme: string
  readingWidth: string
  readingWrap: boolean
  documentView: string
  sidebarCollapsed: boolean
  sidebarWidth: number
  textEncoding: string
  terminalHeight: number
  terminalShell: string
}

export function defaultSettings(): Settings {
  return {
    currentDir: '',
    selectedFile: '',
    zoom: 100,
    readingTheme: 'light',
    readingWidth: 'standard',
    readingWrap: false,
    documentView: 'rendered',
    sidebarCollapsed: false,
    sidebarWidth: 240,
    textEncoding: 'auto',
    terminalHeight: 260,
    terminalShell: 'default',
  }
}

// The last piece of a path split at both separators.
export function lastPathPiece(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'))
  return path.slice(cut + 1)
}

// The name shown for the open file: the last piece, or the whole path when that is empty.
export function displayFileName(path: string): string {
  if (!path) return ''
  return lastPathPiece(path) || path
}

// The lower-cased extension of a path's file name; Dockerfile and Makefile are their own.
export function fileExtension(path: string): string | null {
  const name = lastPathPiece(path).toLowerCase()
  if (name === 'dockerfile' || name === 'makefile') return name
  const dot = name.lastIndexOf('.')
  return dot < 0 ? null : name.slice(dot + 1)
}

export function isImagePath(path: string): boolean {
  const ext = fileExtension(path)
  return ext !== null && imageExtensions.has(ext)
}

export function fileKind(path: string): FileKind {
  const ext = fileExtension(path)
  if (ext === null) return 'other'
  if (imageExtensions.has(ext)) return 'image'
  if (ext === 'pdf') return 'pdf'
  if (ext === 'epub') return 'epub'
  if (OFFICE_EXTENSIONS.has(ext)) return 'office'
  if (READABLE_TEXT_EXTENSIONS.has(ext)) return 'text'
  return 'other'
}

export function segmentBytesFor(fileSize: number): number {
  return fileSize <= WHOLE_TEXT_BYTES ? WHOLE_TEXT_BYTES : PART_TEXT_BYTES
}

// The encoding to ask for: the user's choice; else, past the start of a file, the encoding
// detected for an earlier part; else null, which asks the reader to detect.
export function encodingArgument(
  textEncoding: string,
  textDetectedEncoding: string,
  offset: number,
): string | null {
  if (textEncoding !== 'auto') return textEncoding
  if (offset > 0 && textDetectedEncoding) return textDetectedEncoding
  return null
}

// C:\ or d:/, a POSIX root, or a UNC path.
export function isAbsolutePath(path: string): boolean {
  return /^[A-Za-z]:[\\/]/.test(path) || path.startsWith('/') || path.startsWith('\\\\')
}

// Joins a workspace and a path inside it with one "/" at the seam.
export function joinPath(dir: string, relative: string): string {
  return `${dir.replace(/[\\/]+$/, '')}/${relative.replace(/^[\\/]+/, '')}`
}

export function clampTerminalHeight(value: number, innerHeight: number): number {
  return Math.min(innerHeight - 180, Math.max(160, value))
}

// Image step: the next or previous image, wrapping at both ends.
export function steppedImageIndex(imageIndex: number, delta: number, count: number): number {
  const from = imageIndex >= 0 ? imageIndex : 0
  return (((from + delta) % count) + count) % count
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value !== ''
}

export interface RestoredState {
  settings: Partial<Settings>
  // The file to open: set only when a workspace was restored with a stored file.
  file: string
}

// Takes the usable fields of a stored state; every unusable one is skipped on its own.
export function restoreSettings(stored: unknown, innerHeight: number): RestoredState {
  const settings: Partial<Settings> = {}
  if (stored === null || typeof stored !== 'object') return { settings, file: '' }
  const s = stored as Record<string, unknown>
  if (typeof s.zoom === 'number' && s.zoom !== 0) settings.zoom = s.zoom
  if (nonEmptyText(s.reading_theme)) settings.readingTheme = s.reading_theme
  if (nonEmptyText(s.reading_width)) settings.readingWidth = s.reading_width
  if (typeof s.reading_wrap === 'boolean') settings.readingWrap = s.reading_wrap
  if (s.document_view === 'source' || s.document_view === 'rendered') {
    settings.documentView = s.document_view
  }
  if (typeof s.sidebar_collapsed === 'boolean') settings.sidebarCollapsed = s.sidebar_collapsed
  // A hand-edited width is held where dragging the edge would hold it.
  if (typeof s.sidebar_width === 'number') {
    settings.sidebarWidth = Math.max(MIN_SIDEBAR_WIDTH, Math.min(MAX_SIDEBAR_WIDTH, s.sidebar_width))
  }
  if (nonEmptyText(s.text_encoding)) settings.textEncoding = s.text_encoding
  if (typeof s.terminal_height === 'number') {
    settings.terminalHeight = clampTerminalHeight(s.terminal_height, innerHeight)
  }
  if (nonEmptyText(s.terminal_shell)) settings.terminalShell = s.terminal_shell
  let file = ''
  if (nonEmptyText(s.current_dir)) {
    settings.currentDir = s.current_dir
    if (nonEmptyText(s.selected_file)) {
      file = isAbsolutePath(s.selected_file)
        ? s.selected_file
        : joinPath(s.current_dir, s.selected_file)
    }
  }
  return { settings, file }
}

export interface ContextInput {
  selectedFile: string
  selection: ReaderSelection | null
  documentView: string
  now: Date
}

// The agent context file's text: eleven lines, the last one empty.
export function buildContextText({ selectedFile, selection, documentView, now }: ContextInput): string {
  const lines =
    selection && selection.startLine && selection.endLine
      ? `lines ${selection.startLine}-${selection.endLine}`
      : 'none'
  return [
    '# Lyrnox Context',
    '',
    `File: ${selectedFile || '(No file selected.)'}`,
    `Selection: ${lines}`,
    `View: ${documentView}`,
    `Updated: ${now.toISOString()}`,
    '',
    '## Selected Text',
    '',
    selection && selection.text ? selection.text : '(No text is selected.)',
    '',
  ].join('\n')
}
