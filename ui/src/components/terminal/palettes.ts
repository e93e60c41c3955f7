// The emulator's fixed options and its three palettes, one per reading theme.

import type { ITerminalOptions, ITheme } from '@xterm/xterm'

export const PALETTES: Readonly<Record<'light' | 'sepia' | 'dark', ITheme>> = {
  light: {
    background: '#ffffff',
    foreground: '#24292f',
    cursor: '#0969da',
    selectionBackground: '#0969da40',
    black: '#24292f',
    red: '#cf222e',
    green: '#1a7f37',
    yellow: '#9a6700',
    blue: '#0969da',
    magenta: '#8250df',
    cyan: '#1b7c83',
    white: '#57606a',
    brightBlack: '#57606a',
    brightWhite: '#24292f',
  },
  sepia: {
    background: '#f6f0e6',
    foreground: '#2b2118',
    cursor: '#9d5a21',
    selectionBackground: '#9d5a2140',
    black: '#2b2118',
    red: '#a33a2b',
    green: '#4f6f3a',
    yellow: '#8a641d',
    blue: '#376f88',
    magenta: '#76517b',
    cyan: '#3c7775',
    white: '#746554',
    brightBlack: '#746554',
    brightWhite: '#2b2118',
  },
  dark: {
    background: '#14171a',
    foreground: '#e6edf3',
    cursor: '#58a6ff',
    selectionBackground: '#58a6ff40',
    black: '#20262d',
    red: '#ff7b72',
    green: '#7ee787',
    yellow: '#d29922',
    blue: '#58a6ff',
    magenta: '#d2a8ff',
    cyan: '#76e3ea',
    white: '#b1bac4',
    brightBlack: '#6e7681',
    brightWhite: '#f0f6fc',
  },
}

// The palette of a reading theme; the dark one for any other value.
export function paletteFor(theme: string): ITheme {
  return Object.hasOwn(PALETTES, theme)
    ? { ...PALETTES[theme as keyof typeof PALETTES] }
    : { ...PALETTES.dark }
}

export function terminalOptions(theme: string): ITerminalOptions {
  return {
    allowProposedApi: false,
    convertEol: false,
    cursorBlink: true,
    cursorStyle: 'bar',
    fontFamily: '"Cascadia Mono", "Cascadia Code", Consolas, monospace',
    fontSize: 13,
    lineHeight: 1.2,
    minimumContrastRatio: 4.5,
    scrollback: 5000,
    theme: paletteFor(theme),
  }
}
