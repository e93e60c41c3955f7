// The explorer's loaded folders. A folder is listed once, at its first expansion; a new
// workspace forgets them all, and a listing that answers for an earlier workspace is dropped.
import { reactive, ref, watch } from 'vue'
import { invoke } from '../../native'
import { errorText } from '../../lib/errorText'
import type { DirectoryEntry } from './tree'

export function useDirectoryListings(currentDir: () => string) {
  const listings = reactive(new Map<string, DirectoryEntry[]>())
  const expanded = reactive(new Set<string>())
  const loading = reactive(new Set<string>())
  const errorMessage = ref('')
  let workspaceGeneration = 0

  async function loadFolder(path: string): Promise<void> {
    if (!path || listings.has(path) || loading.has(path)) return
    const generation = workspaceGeneration
    loading.add(path)
    try {
      const entries = await invoke<DirectoryEntry[]>('list_directory_entries', { dir: path })
      if (generation !== workspaceGeneration) return
      listings.set(path, Array.isArray(entries) ? entries : [])
      errorMessage.value = ''
    } catch (error) {
      if (generation !== workspaceGeneration) return
      errorMessage.value = errorText(error) || 'error'
      listings.set(path, [])
    } finally {
      if (generation === workspaceGeneration) loading.delete(path)
    }
  }

  function resetWorkspace(dir: string): void {
    workspaceGeneration += 1
    listings.clear()
    expanded.clear()
    loading.clear()
    errorMessage.value = ''
    if (dir) void loadFolder(dir)
  }

  watch(currentDir, (dir) => resetWorkspace(dir), { immediate: true })

  function toggleFolder(path: string): void {
    if (expanded.has(path)) {
      expanded.delete(path)
      return
    }
    expanded.add(path)
    void loadFolder(path)
  }

  return { listings, expanded, loading, errorMessage, toggleFolder }
}
