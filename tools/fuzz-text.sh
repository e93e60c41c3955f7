#!/usr/bin/env bash
# Builds the text readers' libFuzzer targets with clang 19 (the first Debian clang whose C++23
# library support covers std::expected; under ASan + UBSan) and runs each for
# a while: detection and decoding (detect), EPUB books from arbitrary archives (epub), and parts
# of arbitrary files (segment). Inputs that break something are written to
# fuzz/text/regressions/ (named detect-*, epub-* or segment-*); commit them: the text tests
# replay that folder on every test run.
# Usage: tools/fuzz-text.sh [seconds per target, default 120] [parallel jobs, default 1]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
jobs=${2:-1}
build="$root/build-fuzz-text"

command -v clang++-19 >/dev/null || "$root/tools/deps.sh" fuzz

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYRNOX_FUZZ=ON -DLYRNOX_TESTS=OFF -DLYRNOX_DESKTOP=OFF \
  -DLYRNOX_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --target text_detect_fuzzer text_epub_fuzzer text_segment_fuzzer

# Parallel jobs write fuzz-<n>.log into the working folder: keep them in the build folder.
cd "$build"
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")

status=0
for target in detect epub segment; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  max_len=65536
  [ "$target" = epub ] && max_len=262144
  echo "== text_${target}_fuzzer for ${seconds}s"
  # rss_limit_mb bounds what one input may make the reader hold: the EPUB limits are 8 MiB per
  # chapter and 64 MiB in all, far below it.
  "$build/fuzz/text_${target}_fuzzer" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=20 -rss_limit_mb=1024 "${parallel[@]}" -print_final_stats=1 \
    -artifact_prefix="$root/fuzz/text/regressions/$target-" \
    "$corpus" "$root/fuzz/text/corpus/$target" || status=1
done
exit $status
