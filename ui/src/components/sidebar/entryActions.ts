// What the explorer asks of the system for one entry; a refusal is shown in an error dialog.
import { dialog, invoke } from '../../native'
import { appTitle } from '../../lib/appConfig'
import { errorText } from '../../lib/errorText'

async function showError(message: string): Promise<void> {
  try {
    await dialog.message(message, { title: appTitle, kind: 'error' })
  } catch {
    // the dialog itself failed: nothing more to tell
  }
}

export async function openWithSystem(path: string): Promise<void> {
  try {
    await invoke('open_with_system', { path })
  } catch (error) {
    await showError(`无法用系统打开文件：${errorText(error)}`)
  }
}

export async function revealInFileManager(path: string): Promise<void> {
  try {
    await invoke('reveal_in_file_manager', { path })
  } catch (error) {
    await showError(`无法打开文件资源管理器：${errorText(error)}`)
  }
}
