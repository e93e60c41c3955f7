#!/usr/bin/env python3
"""A program flooding the terminal panel, in the real window.

    cmake --build build --target lyrnox-e2e
    LYRNOX_E2E_BINARY=build/lyrnox-e2e python3 bench/terminal/flood_bench.py [seconds] [runs]

`yes` runs in the panel's bash for 30 seconds (or the given number), then Ctrl+C; each run
in a window of its own (1 run unless given). Prints, per run, the web process's resident
memory at idle and at its highest during the flood (goal: at most 150 MB more than idle),
and the time from Ctrl+C until the screen shows the prompt and stays still (goal: at most
1 s), with the load average; then the median growth of the runs. The growth varies from run
to run by a few tens of MB with when the engine's collector runs. The end-to-end test runs
the same for a few seconds.
"""

import os
import statistics
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))

from test_terminal_panel import bash_in_panel, flood_the_panel  # noqa: E402


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 30
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    mib = 2**20
    print(f'yes for {seconds:g} s in the panel, {runs} run(s)')
    growths = []
    for run in range(1, runs + 1):
        load = ', '.join(f'{value:.2f}' for value in os.getloadavg())
        with bash_in_panel('flood-bench') as app:
            idle, highest, stopped = flood_the_panel(app, seconds)
            app.close()
        growths.append((highest - idle) / mib)
        print(f'run {run} (load average {load}): web process resident memory idle '
              f'{idle / mib:.0f} MiB, highest {highest / mib:.0f} MiB, growth '
              f'{growths[-1]:.0f} MiB (goal: at most 150 MB); Ctrl+C to a still screen '
              f'{stopped:.2f} s (goal: at most 1 s)')
    if runs > 1:
        print(f'median growth: {statistics.median(growths):.0f} MiB (goal: at most 150 MB)')


if __name__ == '__main__':
    main()
