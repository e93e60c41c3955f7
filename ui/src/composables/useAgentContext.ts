// The agent context file of the workspace: its text is rebuilt 150 ms after the reader's last
// change and written while a workspace is open. Only the latest write sets the file's path.
import { ref } from 'vue'
import { invoke } from '../native'
import { buildContextText, type ReaderSelection } from '../lib/appShell'

const CONTEXT_DELAY_MS = 150

export interface ContextSource {
  workspace: string
  selectedFile: string
  selection: ReaderSelection | null
  documentView: string
}

export function useAgentContext(source: () => ContextSource) {
  const contextPath = ref('')
  let writeCounter = 0
  let timer: ReturnType<typeof setTimeout> | undefined

  async function write(): Promise<string> {
    const { workspace, selectedFile, selection, documentView } = source()
    if (!workspace) {
      contextPath.value = ''
      return ''
    }
    writeCounter += 1
    const id = writeCounter
    const text = buildContextText({ selectedFile, selection, documentView, now: new Date() })
    try {
      const path = await invoke<string>('write_codex_context', { workspace, content: text })
      if (id === writeCounter) contextPath.value = path
      return path
    } catch {
      return ''
    }
  }

  function schedule(): void {
    if (timer !== undefined) clearTimeout(timer)
    timer = setTimeout(() => {
      timer = undefined
      void write()
    }, CONTEXT_DELAY_MS)
  }

  function dispose(): void {
    if (timer !== undefined) clearTimeout(timer)
    timer = undefined
  }

  return { contextPath, write, schedule, dispose }
}
