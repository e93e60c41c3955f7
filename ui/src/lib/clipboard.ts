// Writes text to the clipboard; where the clipboard refuses, through the copy command.
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text)
    return
  } catch {
    // falls back below
  }
  const area = document.createElement('textarea')
  area.value = text
  area.setAttribute('readonly', '')
  area.style.position = 'fixed'
  area.style.opacity = '0'
  area.style.top = '0'
  area.style.left = '0'
  document.body.appendChild(area)
  try {
    area.select()
    document.execCommand('copy')
  } catch {
    // nothing to report
  } finally {
    area.remove()
  }
}
