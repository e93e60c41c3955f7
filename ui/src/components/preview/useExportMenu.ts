// The Export menu: placed under its button, in the page's body, closed by Escape (the pane's
// keys), a resize, any scroll or a press outside it; Export Word and Export PDF.
import { onBeforeUnmount, onMounted, ref, useTemplateRef } from 'vue'
import { dialog, invoke } from '../../native'
import { errorText } from '../../lib/errorText'
import { exportBaseName, exportPath, wordDocument } from './wordExport'

const MENU_MIN_WIDTH = 132

export function useExportMenu(
  props: { hasContent: boolean; fileName: string; renderedHtml: string },
  showMessage: (message: string, kind: 'info' | 'error') => void,
) {
  const exportMenuOpen = ref(false)
  const exportMenuPosition = ref({ top: 0, left: 0 })
  // The template's elements of these names.
  const exportMenuTrigger = useTemplateRef<HTMLButtonElement>('exportMenuTrigger')
  const exportMenuDropdown = useTemplateRef<HTMLDivElement>('exportMenuDropdown')
  const exportMenuContainer = useTemplateRef<HTMLDivElement>('exportMenuContainer')

  function toggleExportMenu() {
    if (!props.hasContent) return
    if (exportMenuOpen.value) {
      exportMenuOpen.value = false
      return
    }
    const r = exportMenuTrigger.value?.getBoundingClientRect()
    if (!r) return
    exportMenuPosition.value = {
      top: r.bottom + 4,
      left: Math.max(4, Math.min(r.left, window.innerWidth - MENU_MIN_WIDTH - 4)),
    }
    exportMenuOpen.value = true
  }

  function closeExportMenu() {
    exportMenuOpen.value = false
  }

  async function exportWord() {
    if (!props.hasContent) return
    closeExportMenu()
    const baseName = exportBaseName(props.fileName ?? '')
    try {
      const chosen = await dialog.save({
        title: 'Export Word',
        defaultPath: `${baseName}.doc`,
        filters: [{ name: 'Word Document', extensions: ['doc'] }],
      })
      if (!chosen) return
      await invoke('write_export_file', { path: exportPath(chosen), content: wordDocument(baseName, props.renderedHtml) })
      showMessage('Word file exported.', 'info')
    } catch (error) {
      showMessage(`Failed to export Word file: ${errorText(error)}`, 'error')
    }
  }

  function exportPdf() {
    if (!props.hasContent) return
    closeExportMenu()
    window.print()
  }

  function onPointerDown(event: PointerEvent) {
    if (!exportMenuOpen.value) return
    const target = event.target as Node | null
    if (exportMenuContainer.value?.contains(target) || exportMenuDropdown.value?.contains(target)) return
    closeExportMenu()
  }

  onMounted(() => {
    window.addEventListener('resize', closeExportMenu)
    window.addEventListener('scroll', closeExportMenu, true)
    document.addEventListener('pointerdown', onPointerDown)
  })

  onBeforeUnmount(() => {
    window.removeEventListener('resize', closeExportMenu)
    window.removeEventListener('scroll', closeExportMenu, true)
    document.removeEventListener('pointerdown', onPointerDown)
  })

  return {
    exportMenuOpen,
    exportMenuPosition,
    toggleExportMenu,
    closeExportMenu,
    exportWord,
    exportPdf,
  }
}
