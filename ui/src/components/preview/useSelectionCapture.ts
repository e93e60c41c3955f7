// Reports the reader's selection, in the page's scroll area or in the HTML frame's document,
// from mount to unmount.
import { onBeforeUnmount, onMounted, type Ref } from 'vue'
import { captureSelection, type SelectionRecord } from './selection'

export function useSelectionCapture(
  root: Ref<HTMLElement | null>,
  report: (record: SelectionRecord | null) => void,
) {
  let frameDocument: Document | null = null

  function reportSelection(selection: Selection | null, within: Node | null) {
    const record = captureSelection(selection, within)
    if (record !== undefined) report(record)
  }

  function onSelectionChange() {
    reportSelection(document.getSelection(), root.value)
  }

  function onFrameSelectionChange() {
    if (frameDocument) reportSelection(frameDocument.getSelection(), frameDocument.body ?? frameDocument.documentElement)
  }

  // The HTML frame has loaded a document: watch that one from now on.
  function onFrameLoad(frame: HTMLIFrameElement) {
    frameDocument?.removeEventListener('selectionchange', onFrameSelectionChange)
    frameDocument = frame.contentDocument
    frameDocument?.addEventListener('selectionchange', onFrameSelectionChange)
  }

  onMounted(() => document.addEventListener('selectionchange', onSelectionChange))

  onBeforeUnmount(() => {
    document.removeEventListener('selectionchange', onSelectionChange)
    frameDocument?.removeEventListener('selectionchange', onFrameSelectionChange)
    frameDocument = null
  })

  return { onFrameLoad }
}
