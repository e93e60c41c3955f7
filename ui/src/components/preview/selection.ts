// The reader's selection as the agent context wants it: the text (bounded) and the line
// numbers of the numbered views.

import type { ReaderSelection } from '../../lib/appShell'

// What "update:selection" carries: the same record App puts into the agent context.
export type SelectionRecord = ReaderSelection

export const selectionLimit = 32768

// The cut never splits a surrogate pair: it stops before a high surrogate that would lose
// its partner.
export function truncateSelection(text: string): string {
  if (text.length <= selectionLimit) return text
  const last = text.charCodeAt(selectionLimit - 1)
  const end = last >= 0xd800 && last <= 0xdbff ? selectionLimit - 1 : selectionLimit
  return `${text.slice(0, end)}\n[Selection truncated]`
}

function lineNumberOf(node: Node | null): number | null {
  if (!node) return null
  const element = node.nodeType === Node.ELEMENT_NODE ? (node as Element) : node.parentElement
  const line = element?.closest('.source-line, .code-line')
  const number = line?.querySelector('.source-line-number, .line-number')
  if (!number) return null
  const value = Number.parseInt(number.textContent ?? '', 10)
  return Number.isFinite(value) ? value : null
}

// undefined: nothing to report (the previous selection stands); null: nothing selected.
export function captureSelection(
  selection: Selection | null,
  root: Node | null,
): SelectionRecord | null | undefined {
  if (!selection || !selection.anchorNode || !selection.focusNode || !root) return undefined
  if (!root.contains(selection.anchorNode) || !root.contains(selection.focusNode)) return undefined
  if (selection.isCollapsed) return null
  const text = selection.toString()
  if (!text) return null
  const numbers = [lineNumberOf(selection.anchorNode), lineNumberOf(selection.focusNode)].filter(
    (value): value is number => value !== null,
  )
  return {
    text: truncateSelection(text),
    startLine: numbers.length ? Math.min(...numbers) : null,
    endLine: numbers.length ? Math.max(...numbers) : null,
  }
}
