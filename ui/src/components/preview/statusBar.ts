// The texts of the status bar under the document.
import type { TextSegment } from '../../lib/appShell'
import { encodingOptions } from './readerOptions'

export type { TextSegment } from '../../lib/appShell'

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
