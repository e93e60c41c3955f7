// The reading settings' option lists, in the order the toolbar shows them.

export interface Option<T> {
  value: T
  label: string
}

export const sizeOptions: Option<number>[] = [85, 100, 115, 130, 150].map((value) => ({
  value,
  label: `${value}% `,
}))

export const themeOptions: Option<string>[] = [
  { value: 'light', label: 'Light' },
  { value: 'sepia', label: 'Sepia' },
  { value: 'dark', label: 'Dark' },
]

export const widthOptions: Option<string>[] = [
  { value: 'narrow', label: 'Narrow' },
  { value: 'standard', label: 'Standard' },
  { value: 'wide', label: 'Wide' },
  { value: 'borderthin', label: 'Borderthin' },
  { value: 'borderless', label: 'Borderless' },
]

export const viewOptions: Option<string>[] = [
  { value: 'rendered', label: 'Rendered' },
  { value: 'source', label: 'Source' },
]

export const encodingOptions: Option<string>[] = [
  { value: 'auto', label: 'Auto' },
  { value: 'utf-8', label: 'UTF-8' },
  { value: 'unicode', label: 'Unicode' },
  { value: 'utf-16le', label: 'UTF-16 LE' },
  { value: 'utf-16be', label: 'UTF-16 BE' },
  { value: 'iso-8859-1', label: 'ISO-8859-1' },
  { value: 'gb2312', label: 'GB2312' },
  { value: 'gbk', label: 'GBK' },
  { value: 'gb18030', label: 'GB18030' },
  { value: 'big5', label: 'Big5' },
]

// The events by which the toolbar hands the reader's choices to the pane, and the pane to App.
export interface ReaderEvents {
  'update:zoom': [value: number]
  'update:theme': [value: string]
  'update:width': [value: string]
  'update:wrap': [value: boolean]
  'update:document-view': [value: string]
  'navigate:image': [step: number]
  'navigate:text-segment': [offset: number]
  'update:text-encoding': [value: string]
}
