// The coding agent in the panel's shell: typing its command, then the prompt that points it
// at the context file, and Codex mode, which lasts until the shell's prompt comes back.

import { nextTick, ref } from 'vue'
import { utf8Bytes } from './bytes'
import { agentCommand, CODEX_PROMPT_DELAY_MS, codexPrompt, isShellPromptOutput } from './codex'
import type { TerminalSession } from './useTerminalSession'

export interface CodexHooks {
  // The session is created later than these hooks; it is looked up when needed.
  session(): TerminalSession
  visible(): boolean
  show(): void
  contextPath(): string
  focus(): void
}

export function useCodexLaunch(hooks: CodexHooks) {
  const active = ref(false)
  let echoSeen = false
  let delayPassed = false
  let promptTimer: ReturnType<typeof setTimeout> | undefined
  let launching = false
  // Whether the current session has printed anything yet, and who waits for its first output.
  let outputSeen = false
  let outputWaiter: (() => void) | undefined
  // Only for looking at the output in Codex mode; the emulator decodes what it shows itself.
  const inspectionDecoder = new TextDecoder('utf-8')

  function leave(): void {
    active.value = false
    echoSeen = false
    delayPassed = false
    if (promptTimer !== undefined) {
      clearTimeout(promptTimer)
      promptTimer = undefined
    }
  }

  // Looks at one output message of the session while in Codex mode.
  function inspect(bytes: Uint8Array): void {
    outputSeen = true
    outputWaiter?.()
    if (!active.value) return
    const text = inspectionDecoder.decode(bytes)
    if (text.includes(agentCommand())) echoSeen = true
    if ((echoSeen || delayPassed) && isShellPromptOutput(text)) leave()
  }

  function sendPrompt(): void {
    const path = hooks.contextPath()
    if (!active.value || !hooks.session().running.value || !path) return
    hooks.session().enqueueInput(utf8Bytes(codexPrompt(path)), true)
  }

  // A shell that was just started may not have printed its prompt yet. Input typed before that
  // is echoed first, and the prompt after the echo would look like the agent's end.
  function firstOutput(timeoutMs: number): Promise<void> {
    if (outputSeen) return Promise.resolve()
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer)
        outputWaiter = undefined
        resolve()
      }
      const timer = setTimeout(done, timeoutMs)
      outputWaiter = done
    })
  }

  async function launch(): Promise<void> {
    if (launching) return
    launching = true
    try {
      await launchOnce()
    } finally {
      launching = false
    }
  }

  async function launchOnce(): Promise<void> {
    const session = hooks.session()
    if (!hooks.visible()) {
      hooks.show()
      await nextTick()
    }
    if (!session.running.value && !session.starting.value) {
      outputSeen = false
      await session.start()
      if (session.running.value) await firstOutput(CODEX_PROMPT_DELAY_MS)
    }
    if (!session.running.value) return
    if (active.value) {
      sendPrompt()
      hooks.focus()
      return
    }
    active.value = true
    echoSeen = false
    delayPassed = false
    session.enqueueInput(utf8Bytes(`${agentCommand()}\r`))
    promptTimer = setTimeout(() => {
      promptTimer = undefined
      delayPassed = true
      sendPrompt()
    }, CODEX_PROMPT_DELAY_MS)
    hooks.focus()
  }

  return { active, leave, inspect, sendPrompt, launch }
}
