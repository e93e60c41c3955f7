#!/usr/bin/env bash
# Builds the encoding library's libFuzzer targets with clang (under ASan + UBSan) and runs each
# for a while. Inputs that break something are written to fuzz/encoding/regressions/ (named
# decode-* or label-*); commit them: the encoding tests replay that folder on every test run.
# Usage: tools/fuzz-encoding.sh [seconds per target, default 120] [parallel jobs, default 1]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
jobs=${2:-1}
build="$root/build-fuzz-encoding"

command -v clang++ >/dev/null || "$root/tools/deps.sh" fuzz

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYRNOX_FUZZ=ON -DLYRNOX_TESTS=OFF -DLYRNOX_DESKTOP=OFF \
  -DLYRNOX_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --target encoding_decode_fuzzer encoding_label_fuzzer

status=0
for target in decode label; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  echo "== encoding_${target}_fuzzer for ${seconds}s"
  "$build/fuzz/encoding_${target}_fuzzer" -max_total_time="$seconds" -max_len=4096 \
    -jobs="$jobs" -workers="$jobs" -print_final_stats=1 \
    -artifact_prefix="$root/fuzz/encoding/regressions/$target-" \
    "$corpus" "$root/fuzz/encoding/corpus/$target" || status=1
done
exit $status
