#!/usr/bin/env python3
"""Times the window under Xvfb and reports it beside a minimal WebKitGTK page (the floor),
measured in the same run.

  1. from exec to the interface's first paint (median of --runs starts), beside the floor;
  2. a trivial command's round trip from the page (median of 1,000 sequential calls);
  3. read_binary_file of a 10 MB file until the page holds its bytes;
  4. resident memory of the window's processes after load.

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

    paint = statistics.median(r['first_paint_ms'] for r in window_runs)
    paint_floor = statistics.median(r['first_paint_ms'] for r in floor_runs)
    trips = [t for r in window_runs for t in r['page']['roundTrips']]
    # The page's clock is coarse (about 1 ms), so the per-call median is only a bound; the
    # mean of each run's 1,000 back-to-back calls is exact.
    trip = statistics.median(trips)
    trip_mean = statistics.median(r['page']['roundTripTotal'] / len(r['page']['roundTrips'])
                                  for r in window_runs)
    binaries = [r['page']['binaryMs'] for r in window_runs if r['page']['binaryMs'] is not None]
    errors = {r['page']['binaryError'] for r in window_runs if r['page']['binaryError']}
    memory = window_runs[-1]['memory_kib']

    print(f'exec to first paint      median {paint:8.1f} ms   (goal < 600 ms)')
    print(f'  minimal WebKitGTK page median {paint_floor:8.1f} ms   ratio {paint / paint_floor:.2f}')
    print(f'command round trip       mean   {trip_mean * 1000:8.1f} us   per call of 1,000 in a row'
          f' (goal: median < 500 us; per-call median {trip * 1000:.0f} us at the page clock\'s'
          f' 1 ms grain)')
    if binaries:
        print(f'read_binary_file 10 MB   median {statistics.median(binaries):8.1f} ms   '
              f'({window_runs[-1]["page"]["binaryLength"]} bytes; goal < 200 ms)')
    else:
        print(f'read_binary_file 10 MB   failed: {"; ".join(sorted(errors))}')
    print('resident memory after load: ' + ', '.join(
        f'{name} {kib / 1024:.1f} MiB' for name, kib in memory.items())
          + f'; total {sum(memory.values()) / 1024:.1f} MiB')
    return 0


if __name__ == '__main__':
    sys.exit(main())
