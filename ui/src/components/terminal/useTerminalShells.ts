// The shells the native side offers, for the panel's selector.

import { ref } from 'vue'
import { invoke } from '../../native'

export interface ShellInfo {
  id: string
  label: string
  is_default: boolean
}

export function useTerminalShells() {
  const shells = ref<ShellInfo[]>([])

  // Lists the shells; whether `stored` (a shell id or "default") is still on offer.
  async function load(stored: string): Promise<boolean> {
    const list = await invoke<ShellInfo[]>('terminal_list_shells')
    shells.value = list
    return stored === 'default' || list.some((shell) => shell.id === stored)
  }

  return { shells, load }
}
