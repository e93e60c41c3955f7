// The render watcher: turns the content into the HTML of the general view or the document of
// the HTML frame, by kind. Every run takes a new id; a slower run's result is dropped.
import { ref, shallowRef, watch } from 'vue'
import { prepareHtmlDocument } from './htmlDocument'
import { ObjectUrlCache } from './localFiles'
import { renderMarkdownDocument } from './markdownDocument'
import type { DocumentFacts } from './documentFacts'
import { codeViewRenderings, escapeText, plainTextView, renderParagraphs } from './textViews'

export function useDocumentRender(
  props: { content: string; filePath: string; workspace?: string },
  facts: DocumentFacts,
  beforeRender: () => void,
) {
  const renderedHtml = ref('')
  // What the general view shows: renderedHtml, with plain text and code in blocks of lines that
  // the engine lays out only near the screen. Rendered Markdown (piece by piece) and plain text
  // show as nodes, which nodeView holds instead.
  const displayHtml = ref('')
  const nodeView = shallowRef<{ nodes: Node[] }>({ nodes: [] })
  const nodeVersion = ref(0)
  const htmlDocument = ref('')
  const markdownImages = new ObjectUrlCache()
  let renderId = 0

  const { isMarkdown, isEbook, isHtml, isCode, isOffice, codeLanguage, isSourceView } = facts

  watch(
    [
      () => props.content,
      () => props.filePath,
      isMarkdown,
      isEbook,
      isHtml,
      isCode,
      isOffice,
      codeLanguage,
      isSourceView,
    ],
    () => {
      beforeRender()
      const id = ++renderId
      const isCurrent = () => id === renderId
      const content = props.content ?? ''
      if (!content.trim()) {
        renderedHtml.value = ''
        displayHtml.value = ''
        nodeView.value = { nodes: [] }
        htmlDocument.value = ''
        markdownImages.clear()
        return
      }
      if (isMarkdown.value) {
        htmlDocument.value = ''
        if (isSourceView.value) {
          renderedHtml.value = displayHtml.value = ''
          nodeView.value = { nodes: [] }
          return
        }
        // The previous rendering stays in view until the first piece of this one is ready.
        let view: { nodes: Node[] } | null = null
        const show = (nodes: Node[]) => {
          if (!isCurrent()) return
          if (!view) nodeView.value = view = { nodes: [] }
          view.nodes.push(...nodes)
          nodeVersion.value++
        }
        const workspace = props.workspace ?? ''
        void renderMarkdownDocument(content, props.filePath, markdownImages, isCurrent, show, workspace).then((html) => {
          if (isCurrent()) renderedHtml.value = displayHtml.value = html
        })
        return
      }
      if (isOffice.value) {
        htmlDocument.value = ''
        renderedHtml.value = displayHtml.value = content
        return
      }
      markdownImages.clear()
      if (isHtml.value) {
        renderedHtml.value = displayHtml.value = ''
        htmlDocument.value = ''
        if (isSourceView.value) return
        void prepareHtmlDocument(content, props.filePath, isCurrent, props.workspace ?? '').then((html) => {
          if (isCurrent()) htmlDocument.value = html
        })
        return
      }
      htmlDocument.value = ''
      if (isEbook.value) renderedHtml.value = displayHtml.value = renderParagraphs(content)
      else if (isCode.value) {
        const { html, display } = codeViewRenderings(content, codeLanguage.value)
        renderedHtml.value = html
        displayHtml.value = display
      } else {
        renderedHtml.value = `<pre class="plain-text-body">${escapeText(content)}</pre>`
        displayHtml.value = ''
        nodeView.value = { nodes: [plainTextView(content)] }
      }
    },
    { immediate: true },
  )

  // Drops every run under way and frees the Markdown images.
  function dispose(): void {
    markdownImages.clear()
    ++renderId
  }

  return { renderedHtml, displayHtml, nodeView, nodeVersion, htmlDocument, dispose }
}
