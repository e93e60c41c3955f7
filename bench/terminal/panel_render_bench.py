#!/usr/bin/env python3
"""Terminal panel rendering against a plain xterm.js, in the real window (same run).

    cmake --build build --target lyrnox-e2e
    LYRNOX_E2E_BINARY=build/lyrnox-e2e python3 bench/terminal/panel_render_bench.py [MiB]

1. The panel: bash prints a text file of 50 MB with `cat`; the time runs from the typed
   command to the end mark on the emulator's screen (pseudo terminal, output thread, channel,
   Base64, the emulator's parsing and rendering).
2. The peer: a plain xterm.js emulator of the same size and options in the same page, fed
   the same text (as the pseudo terminal delivers it, CRLF line ends), built in the page
   beforehand, one MiB at a time; the time runs from the first write to the callback of the
   last one and the next frame.
Prints both times and their ratio; the goal is a ratio of at most 3.
"""

import os
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))

from lyrnox_e2e import E2EError  # noqa: E402
from test_terminal_panel import ENTER, bash_in_panel  # noqa: E402

XTERM_UMD = ROOT / 'ui' / 'node_modules' / '@xterm' / 'xterm' / 'lib' / 'xterm.js'

# Waits in the page until a row of the emulator inside `root` shows the mark.
WAIT_MARK = r'''
const [selector, mark, done] = arguments;
const seen = () => [...document.querySelectorAll(selector + ' .xterm-rows > div')]
  .some((row) => row.textContent === mark || row.textContent.startsWith(mark + '\u00a0')
        || row.textContent.trimEnd() === mark);
const poll = () => (seen() ? done(performance.now()) : requestAnimationFrame(poll));
poll();
'''

# The plain emulator: fed the same text, built in the page beforehand (the pseudo terminal's
# CRLF line ends), one MiB at a time; resolves with the elapsed time.
PLAIN_RUN = r'''
const [size, cols, rows, done] = arguments;
const lines = [];
let length = 0;
for (let number = 0; length < size; number += 1) {
  const line = 'lyrnox terminal rendering benchmark line with some ordinary words in it ' +
    String(number).padStart(8, '0') + '\r\n';
  lines.push(line);
  length += line.length - 1;
}
const bytes = new TextEncoder().encode(lines.join(''));
const surface = document.querySelector('.terminal-surface').getBoundingClientRect();
const host = document.createElement('div');
host.style.cssText = `position:fixed;left:0;top:0;z-index:9999;width:${surface.width}px;` +
  `height:${surface.height}px;background:#fff`;
document.body.appendChild(host);
const term = new window.Terminal({ cols, rows, cursorBlink: true, cursorStyle: 'bar',
  fontFamily: '"Cascadia Mono", "Cascadia Code", Consolas, monospace', fontSize: 13,
  lineHeight: 1.2, minimumContrastRatio: 4.5, scrollback: 5000 });
term.open(host);
// One MiB at a time, each after the previous one was parsed: an emulator fed faster than it
// parses discards what is pending beyond its watermark.
const start = performance.now();
let next = 0;
const writeNext = () => {
  if (next >= bytes.length) {
    requestAnimationFrame(() => done({ ms: performance.now() - start, bytes: bytes.length }));
    return;
  }
  const end = Math.min(bytes.length, next + 1048576);
  const chunk = bytes.subarray(next, end);
  next = end;
  term.write(chunk, writeNext);
};
writeNext();
'''


def make_text(path, size):
    line = 'lyrnox terminal rendering benchmark line with some ordinary words in it {:08d}\n'
    with open(path, 'w', encoding='ascii') as out:
        written = 0
        number = 0
        while written < size:
            text = line.format(number)
            out.write(text)
            written += len(text)
            number += 1


def main():
    mib = float(sys.argv[1]) if len(sys.argv) > 1 else 50
    with tempfile.TemporaryDirectory(prefix='lyrnox-render-') as scratch:
        text = Path(scratch) / 'big.txt'
        size = int(mib * 1000 * 1000)
        make_text(text, size)
        with bash_in_panel('render-bench', state={'terminal_height': 400}, timeout=60) as app:
            textarea = app.find('.terminal-surface .xterm-helper-textarea')
            app.send_keys(textarea, 'stty size' + ENTER)
            time.sleep(3)
            shown = app.execute(
                'return [...document.querySelectorAll(".terminal-surface .xterm-rows > div")]'
                '.map((r) => r.textContent.trim()).filter((t) => /^\\d+ \\d+$/.test(t)).pop();')
            rows, cols = (int(n) for n in shown.split())

            started = time.monotonic()
            app.send_keys(textarea, f'cat {text}; echo PANEL-$((40+2))-DONE' + ENTER)
            try:
                app.execute_async(WAIT_MARK, '.terminal-surface', 'PANEL-42-DONE', timeout=600)
            except E2EError as error:
                # The emulator drops what is pending beyond its watermark when it is fed
                # much faster than it parses; the end mark may be among it.
                raise SystemExit(f'the panel never showed the end mark: {error}')
            panel = time.monotonic() - started

            app.execute(XTERM_UMD.read_text(encoding='utf-8'))
            plain = app.execute_async(PLAIN_RUN, size, cols, rows, timeout=900)
            if 'error' in plain:
                raise SystemExit(f'plain run failed: {plain["error"]}')
            app.close()
    plain_s = plain['ms'] / 1000
    print(f'file: {mib:g} MB of text, emulator {cols}x{rows}')
    print(f'panel (cat in bash, through the native side): {panel:.2f} s')
    print(f'plain xterm.js fed the same text:             {plain_s:.2f} s ({plain["bytes"]} bytes)')
    print(f'ratio: {panel / plain_s:.2f} (goal: at most 3)')


if __name__ == '__main__':
    main()
