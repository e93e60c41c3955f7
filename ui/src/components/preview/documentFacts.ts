// What the pane and its toolbar know about the open document, from its name and segment.
import { computed } from 'vue'
import type { TextSegment } from '../../native/types'
import { codeLanguageOf, extensionOf, kindClasses, kindOf, readableExtensions } from './documentKinds'

export interface DocumentSource {
  content: string
  fileName: string
  textSegment: TextSegment | null
  documentView: string
  readingTheme: string
  readingWidth: string
  readingWrap: boolean
}

export function useDocumentFacts(props: DocumentSource) {
  const kind = computed(() => kindOf(props.fileName ?? ''))
  const extension = computed(() => extensionOf(props.fileName ?? ''))
  const isMarkdown = computed(() => kind.value === 'markdown')
  const isHtml = computed(() => kind.value === 'html')
  const isCode = computed(() => kind.value === 'code')
  const isLarge = computed(() => !!props.textSegment && props.textSegment.is_large)

  const documentClasses = computed(() => {
    const classes = ['markdown-body', `theme-${props.readingTheme}`, `width-${props.readingWidth}`]
    if (kindClasses[kind.value]) classes.push(kindClasses[kind.value])
    if (isLarge.value) classes.push('large-text-document')
    if (isCode.value && props.readingWrap) classes.push('code-wrap')
    return [...new Set(classes)]
  })

  return {
    kind,
    isImage: computed(() => kind.value === 'image'),
    isPdf: computed(() => kind.value === 'pdf'),
    isOffice: computed(() => kind.value === 'office'),
    isMarkdown,
    isEbook: computed(() => kind.value === 'ebook'),
    isHtml,
    isCode,
    isReadable: computed(() => readableExtensions.has(extension.value)),
    isLarge,
    isSourceView: computed(() => (isMarkdown.value || isHtml.value) && props.documentView === 'source'),
    codeLanguage: computed(() => codeLanguageOf(extension.value)),
    hasContent: computed(() => (props.content ?? '').trim() !== ''),
    documentClasses,
  }
}

export type DocumentFacts = ReturnType<typeof useDocumentFacts>
