// The coding agent launched in the panel's shell, and how the panel tells from the shell's
// output that the agent is no longer running.

import { platform } from '../../native'

// The command that starts the agent on this platform (looked up when needed, not when this
// module loads).
export function agentCommand(): string {
  return platform === 'windows' ? 'codex.cmd' : 'codex'
}

// Waited after typing the agent command before the context prompt is typed.
export const CODEX_PROMPT_DELAY_MS = 1500

// The prompt that points the agent at the context file.
export function codexPrompt(contextPath: string): string {
  const escaped = contextPath.replaceAll('"', '\\"')
  return `Please read the Lyrnox context file at "${escaped}" before responding.\r`
}

const CSI_SEQUENCE = /\x1b\[[0-?]*[ -/]*[@-~]/g

const PROMPT_LINES = [
  // PowerShell: PS, a blank, a drive path, the closing angle bracket.
  /^\s*PS\s+[A-Za-z]:[\\/][^>\r\n]*>\s*$/,
  // Command Prompt: a drive path and the closing angle bracket.
  /^\s*[A-Za-z]:[\\/][^>\r\n]*>\s*$/,
  // POSIX shells: an optional user@host:, then text ending in $ or #.
  /^\s*(?:[\w.-]+@[\w.-]+:)?\S+[^\r\n]*[$#]\s*$/,
]

// Whether one output message of the shell holds a shell prompt line.
export function isShellPromptOutput(text: string): boolean {
  const lines = text.replace(CSI_SEQUENCE, '').replaceAll('\r', '').split('\n')
  return lines.some((line) => {
    const trimmed = line.trimEnd()
    return PROMPT_LINES.some((pattern) => pattern.test(trimmed))
  })
}
