// The render watcher: turns the content into the HTML of the general view or the document of
// the HTML frame, by kind. Every run takes a new id; a slower run's result is dropped.
import { ref, watch } from 'vue'
import { prepareHtmlDocument } from './htmlDocument'
import { ObjectUrlCache } from './localFiles'
import { renderMarkdownDocument } from './markdownDocument'
import type { DocumentFacts } from './documentFacts'
import { escapeText, renderCodeView, renderParagraphs } from './textViews'

export function useDocumentRender(
  props: { content: string; filePath: string },
  facts: DocumentFacts,
  beforeRender: () => void,
) {
  const renderedHtml = ref('')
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
        htmlDocument.value = ''
        markdownImages.clear()
        return
      }
      if (isMarkdown.value) {
        htmlDocument.value = ''
        if (isSourceView.value) {
          renderedHtml.value = ''
          return
        }
        void renderMarkdownDocument(content, props.filePath, markdownImages, isCurrent).then((html) => {
          if (isCurrent()) renderedHtml.value = html
        })
        return
      }
      if (isOffice.value) {
        htmlDocument.value = ''
        renderedHtml.value = content
        return
      }
      markdownImages.clear()
      if (isHtml.value) {
        renderedHtml.value = ''
        htmlDocument.value = ''
        if (isSourceView.value) return
        void prepareHtmlDocument(content, props.filePath, isCurrent).then((html) => {
          if (isCurrent()) htmlDocument.value = html
        })
        return
      }
      htmlDocument.value = ''
      if (isEbook.value) renderedHtml.value = renderParagraphs(content)
      else if (isCode.value) renderedHtml.value = renderCodeView(content, codeLanguage.value)
      else renderedHtml.value = `<pre class="plain-text-body">${escapeText(content)}</pre>`
    },
    { immediate: true },
  )

  // Drops every run under way and frees the Markdown images.
  function dispose(): void {
    markdownImages.clear()
    ++renderId
  }

  return { renderedHtml, htmlDocument, dispose }
}
