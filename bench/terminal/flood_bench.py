#!/usr/bin/env python3
"""A program flooding the terminal panel, in the real window.

    cmake --build build --target lyrnox-e2e
    LYRNOX_E2E_BINARY=build/lyrnox-e2e python3 bench/terminal/flood_bench.py [seconds]

`yes` runs in the panel's bash for 30 seconds (or the given number), then Ctrl+C. Prints the
web process's resident memory at idle and at its highest during the flood (goal: at most
150 MB more than idle), and the time from Ctrl+C until the screen shows the prompt and stays
still (goal: at most 1 s). The end-to-end test runs the same for a few seconds.
"""

import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))

from test_terminal_panel import bash_in_panel, flood_the_panel  # noqa: E402


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 30
    with bash_in_panel('flood-bench') as app:
        idle, highest, stopped = flood_the_panel(app, seconds)
        app.close()
    mib = 2**20
    print(f'yes for {seconds:g} s in the panel')
    print(f'web process resident memory: idle {idle / mib:.0f} MiB, highest {highest / mib:.0f} MiB,'
          f' growth {(highest - idle) / mib:.0f} MiB (goal: at most 150 MB)')
    print(f'Ctrl+C to a still screen: {stopped:.2f} s (goal: at most 1 s)')


if __name__ == '__main__':
    main()
