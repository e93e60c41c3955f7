#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine, builds Lyrnox and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/deps.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYRNOX_TESTS=OFF
cmake --build build -j "$(nproc)"
exec build/lyrnox
