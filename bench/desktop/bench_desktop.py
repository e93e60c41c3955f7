#!/usr/bin/env python3
"""Times the window under Xvfb and reports each figure beside its floor, a minimal WebKitGTK
window doing the same work on the bare roads (bench/desktop/minimal_page.cpp), measured in the
same run, with the ratio and its goal:

  1. from exec to the interface's first paint (median of --runs starts); floor: exec to the
     first paint of a one-line page;
  2. a trivial command's round trip from the page (mean of 1,000 sequential calls from the
     page's own world through its carrier, as the interface calls, made a second after the
     first paint on both sides, once the start-up work has settled); floor: a bare script
     message with a reply. For information, also the next 1,000 calls on both sides, and the
     same calls straight through the page's door without the page's carrier;
  3. read_binary_file of a 10 MB file through the page's carrier until the page holds its
     bytes; floor: one fetch of the file from a URI scheme;
  4. resident memory of the window's processes after load (no floor).

Usage: bench/desktop/bench_desktop.py [--build build] [--runs 10]
Needs the targets lyrnox-e2e and lyrnox-bench-minimal-page (cmake -DLYRNOX_BENCH=ON).
Not part of the tests: it prints the figures and the goals, and fails only when a run fails.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))
from lyrnox_e2e import VirtualDisplay  # noqa: E402


def run_once(command, env, timeout=60):
    start_ms = time.time() * 1000.0
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)
    for line in result.stdout.splitlines():
        if line.startswith('bench '):
            data = json.loads(line[len('bench '):])
            data['page'] = json.loads(data['page']) if isinstance(data['page'], str) else data['page']
            data['first_paint_ms'] = data['page']['paint'] - start_ms
            data['exit'] = result.returncode
            return data
    raise RuntimeError(f'{command[0]} gave no measurement (exit {result.returncode}):\n'
                       + result.stdout[-2000:] + result.stderr[-2000:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--build', default=str(ROOT / 'build'))
    parser.add_argument('--runs', type=int, default=10)
    options = parser.parse_args()
    build = Path(options.build)
    window = build / 'lyrnox-e2e'
    floor = build / 'bench' / 'lyrnox-bench-minimal-page'
    for program in (window, floor):
        if not program.exists():
            sys.exit(f'{program} is missing: cmake -DLYRNOX_BENCH=ON and build it')

    scratch = Path(tempfile.mkdtemp(prefix='lyrnox-bench-'))
    big = scratch / 'ten-megabytes.bin'
    big.write_bytes(os.urandom(10 * 1000 * 1000))
    display = VirtualDisplay()
    env = dict(os.environ)
    env.update({'DISPLAY': display.start(), 'HOME': str(scratch), 'XDG_CONFIG_HOME': str(scratch / 'config'),
                'XDG_CACHE_HOME': str(scratch / 'cache'), 'XDG_DATA_HOME': str(scratch / 'data'),
                'LYRNOX_E2E_BENCH': '1', 'LYRNOX_E2E_BENCH_FILE': str(big),
                'GTK_A11Y': 'none', 'NO_AT_BRIDGE': '1'})
    env.pop('WAYLAND_DISPLAY', None)
    try:
        # One warm-up each, so that both start from the same file-system cache.
        run_once([str(floor)], env)
        run_once([str(window)], env)
        floor_runs, window_runs = [], []
        for _ in range(options.runs):
            floor_runs.append(run_once([str(floor)], env))
            window_runs.append(run_once([str(window)], env))
    finally:
        display.stop()
        for path in scratch.rglob('*'):
            if path.is_file():
                path.unlink()

    def figures(runs):
        binaries = [r['page']['binaryMs'] for r in runs if r['page']['binaryMs'] is not None]
        return {
            'paint': statistics.median(r['first_paint_ms'] for r in runs),
            # The page's clock is coarse (about 1 ms), so the mean of each run's 1,000
            # back-to-back calls is the figure, not the per-call median.
            'trip': statistics.median(r['page']['roundTripTotal'] / len(r['page']['roundTrips'])
                                      for r in runs) * 1000,
            'steady': statistics.median(r['page']['steadyTotal'] / 1000 for r in runs) * 1000,
            'bytes': statistics.median(binaries) if binaries else None,
            'errors': {r['page']['binaryError'] for r in runs if r['page']['binaryError']},
        }

    ours, floor = figures(window_runs), figures(floor_runs)
    rows = [('exec to first paint', 'paint', 'ms', 'the one-line page', 1.5),
            ('command round trip', 'trip', 'us', 'bare script message with a reply', 1.15),
            ('10 MB of bytes', 'bytes', 'ms', 'bare scheme fetch', 1.0)]
    print(f'{"measure":<22}{"ours":>10}{"floor":>10}{"ratio":>7}{"goal":>7}  floor')
    for label, key, unit, peer, goal in rows:
        if ours[key] is None or floor[key] is None:
            print(f'{label:<22} failed: ' + '; '.join(sorted(ours['errors'] | floor['errors'])))
            continue
        print(f'{label:<22}{ours[key]:>8.1f}{unit}{floor[key]:>8.1f}{unit}{ours[key] / floor[key]:>7.2f}'
              f'{goal:>7.2f}  {peer}')
    print(f'  the next 1,000 calls: ours {ours["steady"]:.1f} us, floor {floor["steady"]:.1f} us,'
          f' ratio {ours["steady"] / floor["steady"]:.2f}')
    handler = statistics.median(r['handler_ms'] for r in window_runs) * 1000
    print(f'  of which the page\'s carrier: the page\'s door alone answers the same call in'
          f' {handler:.1f} us')
    print(f'(medians of {options.runs} starts each; the round trip is the mean of 1,000 calls in a row,'
          f' the bytes {window_runs[-1]["page"]["binaryLength"]} in one answer)')
    memory = window_runs[-1]['memory_kib']
    print('resident memory after load: ' + ', '.join(
        f'{name} {kib / 1024:.1f} MiB' for name, kib in memory.items())
          + f'; total {sum(memory.values()) / 1024:.1f} MiB')
    return 0


if __name__ == '__main__':
    sys.exit(main())
