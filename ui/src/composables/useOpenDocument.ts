// The open document: its content as the preview shows it, the images of its folder and the
// part of a large text file, loaded by the file's kind. Every load takes a new id, and an
// answer is applied only while its id is still the latest.
import { ref } from 'vue'
import { invoke, type DirectoryEntry, type OfficePreview, type TextSegment } from '../native'
import {
  encodingArgument as pickEncoding,
  fileKind,
  isImagePath,
  segmentBytesFor,
  type Settings,
} from '../lib/appShell'
import { errorText } from '../lib/errorText'

export function useOpenDocument(settings: Settings) {
  const content = ref('')
  const imagePaths = ref<string[]>([])
  const textSegment = ref<TextSegment | null>(null)
  const textSegmentLoading = ref(false)
  const textDetectedEncoding = ref('')
  let loadCounter = 0

  function newLoad(): number {
    loadCounter += 1
    return loadCounter
  }

  function isLatest(id: number): boolean {
    return id === loadCounter
  }

  function encodingArgument(offset: number): string | null {
    return pickEncoding(settings.textEncoding, textDetectedEncoding.value, offset)
  }

  function applyTextAnswer(segment: TextSegment): void {
    textSegment.value = segment.is_large ? segment : null
    textDetectedEncoding.value = segment.detected_encoding ?? ''
    content.value = segment.content ?? ''
  }

  function applyReadError(prefix: string, error: unknown): void {
    content.value = `> ${prefix}: ${errorText(error)}`
    textSegment.value = null
    textDetectedEncoding.value = ''
  }

  // A part of a file: its size chooses the part size. For a file already shown in parts the
  // size is known from the last answer, so the part is asked for together with the size
  // instead of after it; should the size that arrives choose another part size (the file has
  // crossed 1 MiB since), the part is asked for again with that one.
  async function loadTextSegment(path: string, offset: number, id: number, knownSize?: number): Promise<void> {
    textSegmentLoading.value = true
    const readPart = (segmentBytes: number) =>
      invoke<TextSegment>('read_text_segment', {
        path,
        offset,
        segmentBytes,
        encoding: encodingArgument(offset),
      })
    try {
      const sizing = invoke<number>('get_file_size', { path })
      const guess = knownSize === undefined ? null : segmentBytesFor(knownSize)
      const early = guess === null ? null : readPart(guess)
      early?.catch(() => undefined)
      const size = await sizing
      if (!isLatest(id)) return
      const segmentBytes = segmentBytesFor(size)
      const segment = await (early && segmentBytes === guess ? early : readPart(segmentBytes))
      if (!isLatest(id)) return
      applyTextAnswer(segment)
    } catch (error) {
      if (isLatest(id)) applyReadError('Error reading file', error)
    } finally {
      if (isLatest(id)) textSegmentLoading.value = false
    }
  }

  async function readWholeText(path: string, id: number): Promise<void> {
    try {
      const segment = await invoke<TextSegment>('read_text_document', {
        path,
        encoding: encodingArgument(0),
      })
      if (isLatest(id)) applyTextAnswer(segment)
    } catch (error) {
      if (isLatest(id)) applyReadError('Error reading file', error)
    } finally {
      if (isLatest(id)) textSegmentLoading.value = false
    }
  }

  async function readOffice(path: string, id: number): Promise<void> {
    try {
      const preview = await invoke<OfficePreview>('read_office_document', { path })
      if (isLatest(id)) content.value = preview.content ?? ''
    } catch (error) {
      if (isLatest(id)) applyReadError('Failed to preview Office document', error)
    } finally {
      if (isLatest(id)) textSegmentLoading.value = false
    }
  }

  // The images of an image's folder, in listing order; the image alone when it cannot be read.
  async function readImageList(path: string, id: number): Promise<void> {
    let list: string[]
    try {
      const dir = await invoke<string>('get_parent_dir', { path })
      if (!isLatest(id)) return
      const entries = await invoke<DirectoryEntry[]>('list_directory_entries', { dir })
      list = entries.filter((entry) => !entry.is_dir && isImagePath(entry.path)).map((e) => e.path)
    } catch {
      list = [path]
    }
    // An unchanged listing keeps its array, so that stepping through a folder re-runs nothing
    // that depends on the list.
    const current = imagePaths.value
    if (!isLatest(id) || (list.length === current.length && list.every((p, i) => p === current[i]))) return
    imagePaths.value = list
  }

  // The one road by which a file is opened; resolves when its read is over.
  async function loadDocument(path: string): Promise<void> {
    const id = newLoad()
    textSegment.value = null
    textSegmentLoading.value = false
    textDetectedEncoding.value = ''
    content.value = ''
    const kind = fileKind(path)
    if (kind === 'image') {
      await readImageList(path, id)
      return
    }
    imagePaths.value = []
    switch (kind) {
      case 'pdf':
        return
      case 'epub':
        textSegmentLoading.value = true
        await readWholeText(path, id)
        return
      case 'office':
        textSegmentLoading.value = true
        await readOffice(path, id)
        return
      case 'text':
        await loadTextSegment(path, 0, id)
        return
      default:
        await readWholeText(path, id)
    }
  }

  // Another part of the open large file; the shown part stays until it arrives.
  function loadPart(path: string, offset: number): void {
    void loadTextSegment(path, Math.max(0, offset), newLoad(), textSegment.value?.total_bytes)
  }

  // The neighbouring image's folder list, under the current load.
  function loadImageNeighbour(path: string): Promise<void> {
    content.value = ''
    return readImageList(path, loadCounter)
  }

  // Nothing open; every load under way is dropped.
  function close(): void {
    content.value = ''
    imagePaths.value = []
    textSegment.value = null
    textSegmentLoading.value = false
    textDetectedEncoding.value = ''
    newLoad()
  }

  return {
    content,
    imagePaths,
    textSegment,
    textSegmentLoading,
    textDetectedEncoding,
    loadDocument,
    loadPart,
    loadImageNeighbour,
    close,
  }
}
