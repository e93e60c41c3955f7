// The panel's emulator: created once, on first need, on the surface element; fitted to the
// surface after size changes; fed the shell's output at the pace it parses it.

import type { Ref } from 'vue'
import { Terminal, type IDisposable } from '@xterm/xterm'
import { FitAddon } from '@xterm/addon-fit'
import { binaryBytes, utf8Bytes } from './bytes'
import { recycleLinesWithoutGarbage } from './lineRecycling'
import { OutputFlow } from './outputFlow'
import { paletteFor, terminalOptions } from './palettes'
import { reuseScrollEvents } from './scrollEvents'
import { skipRedrawsWithoutSelection } from './selectionRefresh'
import { syncScrollBarOncePerFrame } from './viewportSync'

// A full reset of the emulator (RIS), written behind whatever output it has not parsed yet:
// screen, scrollback, cursor and modes of the previous session all go.
export const FULL_RESET = '\x1bc'

const FIT_DELAY_MS = 50

export interface EmulatorHooks {
  surface: Ref<HTMLElement | null>
  visible(): boolean
  theme(): string
  // What the user types or pastes, as bytes.
  input(bytes: Uint8Array): void
  // The emulator's size after a scheduled fit, changed or not.
  fitted(cols: number, rows: number): void
}

export type TerminalEmulator = ReturnType<typeof useTerminalEmulator>

export function useTerminalEmulator(hooks: EmulatorHooks) {
  let term: Terminal | null = null
  let fitAddon: FitAddon | null = null
  let sizeObserver: ResizeObserver | null = null
  let subscriptions: IDisposable[] = []
  let fitTimer: ReturnType<typeof setTimeout> | undefined
  // The shell's output into the emulator; each write settles once the emulator has parsed it.
  const output = new OutputFlow(() => term)

  function ensure(): void {
    const element = hooks.surface.value
    if (term || !element || !element.isConnected) return
    term = new Terminal(terminalOptions(hooks.theme()))
    fitAddon = new FitAddon()
    term.loadAddon(fitAddon)
    term.open(element)
    syncScrollBarOncePerFrame(term)
    recycleLinesWithoutGarbage(term)
    skipRedrawsWithoutSelection(term)
    reuseScrollEvents(term)
    subscriptions = [
      term.onData((data) => hooks.input(utf8Bytes(data))),
      term.onBinary((data) => hooks.input(binaryBytes(data))),
    ]
    if (typeof ResizeObserver !== 'undefined') {
      sizeObserver = new ResizeObserver(() => scheduleFit())
      sizeObserver.observe(element)
    }
  }

  function fitNow(): void {
    try {
      fitAddon?.fit()
    } catch {
      // A surface without a measurable size keeps the emulator's size.
    }
  }

  function scheduleFit(): void {
    if (!hooks.visible() || !term || !fitAddon) return
    if (fitTimer !== undefined) clearTimeout(fitTimer)
    fitTimer = setTimeout(() => {
      fitTimer = undefined
      if (!term) return
      fitNow()
      hooks.fitted(term.cols, term.rows)
    }, FIT_DELAY_MS)
  }

  function setTheme(theme: string): void {
    if (term) term.options.theme = paletteFor(theme)
  }

  function dispose(): void {
    if (fitTimer !== undefined) clearTimeout(fitTimer)
    fitTimer = undefined
    output.reset()
    sizeObserver?.disconnect()
    for (const subscription of subscriptions) subscription.dispose()
    fitAddon?.dispose()
    term?.dispose()
    sizeObserver = null
    subscriptions = []
    fitAddon = null
    term = null
  }

  return {
    ensure,
    fitNow,
    scheduleFit,
    setTheme,
    dispose,
    // The emulator, once created.
    current: (): Terminal | null => term,
    // Settles once the emulator has parsed the bytes.
    write: (bytes: Uint8Array): Promise<void> => output.write(bytes),
    reset: (): void => term?.write(FULL_RESET),
    focus: (): void => term?.focus(),
  }
}
