// The texts of the status bar under the document.
import type { TextSegment } from '../../native/types'
import { encodingOptions } from './readerOptions'

export type { TextSegment }

const units = ['KB', 'MB', 'GB', 'TB']

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  let value = bytes / 1024
  let unit = 0
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024
    unit += 1
  }
  return `${value >= 10 ? value.toFixed(1) : value.toFixed(2)} ${units[unit]}`
}

export function rangeText(segment: TextSegment | null): string {
  if (!segment) return 'Range: -'
  const start = formatSize(segment.total_bytes === 0 ? 0 : segment.offset + 1)
  return `Range: ${start} - ${formatSize(segment.next_offset)} / ${formatSize(segment.total_bytes)}`
}

export function encodingLabel(value: string): string {
  if (!value) return ''
  if (value === 'unicode') return 'Unicode'
  const option = encodingOptions.find((candidate) => candidate.value === value)
  return option ? option.label : value.toUpperCase()
}

export function encodingText(
  textEncoding: string,
  textDetectedEncoding: string,
  segment: TextSegment | null,
): string {
  const chosen = encodingLabel(textEncoding)
  const detected = encodingLabel(segment?.detected_encoding || textDetectedEncoding)
  const used = encodingLabel(segment?.encoding || textDetectedEncoding || textEncoding)
  if (textEncoding === 'auto') return detected ? `Auto (${detected})` : 'Auto'
  if (detected && detected !== used) return `${chosen}, detected ${detected}`
  return chosen
}

// What an item tells; the bar gives way in this order when it is narrow (Part, Encoding and
// the state stay longest), and the file name keeps a share of its own.
export type StatusRole =
  | 'name'
  | 'range'
  | 'chunk'
  | 'decode'
  | 'size'
  | 'file'
  | 'total'
  | 'position'
  | 'part'
  | 'encoding'
  | 'state'

export interface StatusItem {
  text: string
  role: StatusRole
}

export interface StatusSource {
  kind: 'image' | 'office' | 'readable' | 'other'
  fileName: string
  textSegment: TextSegment | null
  textSegmentLoading: boolean
  textEncoding: string
  textDetectedEncoding: string
  imageCount: number
  imagePosition: string
  imageWidth: number
  imageHeight: number
  imageByteLength: number
}

// The status bar's items by kind; none for PDF files and the other kinds.
export function statusItems(s: StatusSource): StatusItem[] {
  const name: StatusItem = { text: s.fileName || '-', role: 'name' }
  const state: StatusItem = { text: s.textSegmentLoading ? 'Loading' : 'Ready', role: 'state' }
  if (s.kind === 'image') {
    return [
      name,
      { text: s.imageWidth && s.imageHeight ? `Size: ${s.imageWidth} x ${s.imageHeight}px` : 'Size: -', role: 'size' },
      { text: s.imageByteLength ? `File: ${formatSize(s.imageByteLength)}` : 'File: -', role: 'file' },
      { text: `Total: ${s.imageCount}`, role: 'total' },
      { text: `Position: ${s.imagePosition || '-'}`, role: 'position' },
    ]
  }
  if (s.kind === 'office') return [name, { text: s.textSegmentLoading ? 'Loading' : 'Read-only preview', role: 'state' }]
  if (s.kind !== 'readable') return []
  const encoding: StatusItem = {
    text: `Encoding: ${encodingText(s.textEncoding, s.textDetectedEncoding, s.textSegment)}`,
    role: 'encoding',
  }
  const segment = s.textSegment
  if (!segment) return [name, encoding, state]
  return [
    name,
    { text: `Part: ${segment.segment_index} / ${segment.total_segments}`, role: 'part' },
    { text: rangeText(segment), role: 'range' },
    { text: `Chunk: ${formatSize(segment.segment_bytes)}`, role: 'chunk' },
    encoding,
    { text: segment.had_errors ? 'Decode: lossy' : 'Decode: clean', role: 'decode' },
    state,
  ]
}
