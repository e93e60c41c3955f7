#!/usr/bin/env bash
# Builds and runs the text readers' benchmarks (release build in build-bench-text/) and prints
# each goal beside its peer measured in the same run. pandoc, the EPUB peer, is optional:
# with --install-pandoc the script installs it from Debian first; without it, a missing pandoc
# is skipped with a message.
# Usage: bench/text/run.sh [--install-pandoc] [Google Benchmark flags...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench-text"

if [ "${1:-}" = "--install-pandoc" ]; then
  shift
  if ! command -v pandoc >/dev/null; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    if ! { "${sudo_cmd[@]}" apt-get update -q && DEBIAN_FRONTEND=noninteractive \
        "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends pandoc; }; then
      echo "pandoc could not be installed; the EPUB peer will be skipped"
    fi
  fi
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DLYRNOX_BENCH=ON \
  -DLYRNOX_TESTS=OFF -DLYRNOX_DESKTOP=OFF >/dev/null
cmake --build "$build" --target text_bench
"$build/bench/text_bench" "$@"
