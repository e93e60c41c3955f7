// Props and text parts shared by the preview's tests.
import type { TextSegment } from '../statusBar'

// Every prop App passes, with nothing open.
export const baseProps = {
  content: '',
  filePath: '',
  fileName: '',
  imagePaths: [] as string[],
  imageIndex: -1,
  imageCount: 0,
  textSegment: null as TextSegment | null,
  textSegmentLoading: false,
  textEncoding: 'auto',
  textDetectedEncoding: '',
  zoom: 100,
  readingTheme: 'light',
  readingWidth: 'standard',
  readingWrap: false,
  documentView: 'rendered',
}

// The first of 13 parts of a 5,000,000-byte file, with the given fields changed.
export function largeSegment(fields: Partial<TextSegment> = {}): TextSegment {
  return {
    content: '',
    offset: 0,
    previous_offset: 0,
    next_offset: 393216,
    total_bytes: 5000000,
    segment_bytes: 393216,
    segment_index: 1,
    total_segments: 13,
    is_large: true,
    eof: false,
    encoding: 'utf-8',
    detected_encoding: 'utf-8',
    had_errors: false,
    ...fields,
  }
}
