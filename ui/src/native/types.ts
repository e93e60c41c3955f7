// The answers of the native commands that more than one part of the interface reads.

// One entry of list_directory_entries.
export interface DirectoryEntry {
  name: string
  path: string
  is_dir: boolean
  readable: boolean
}

// The answer of read_text_document and read_text_segment.
export interface TextSegment {
  content: string
  offset: number
  previous_offset: number
  next_offset: number
  total_bytes: number
  segment_bytes: number
  segment_index: number
  total_segments: number
  is_large: boolean
  eof: boolean
  encoding: string
  detected_encoding: string
  had_errors: boolean
}

// The answer of read_office_document.
export interface OfficePreview {
  content: string
  format: string
  truncated: boolean
}
