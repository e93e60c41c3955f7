#!/usr/bin/env bash
# Builds the binary Office readers' libFuzzer target with clang (under ASan + UBSan) and runs it
# for a while. Inputs are a whole compound file or one stream of a sample DOC, XLS or PPT put
# back into a well-formed container (see fuzz/office_binary/harness.hpp); the seeds are made
# from tests/office_binary/data. Inputs that break something are written to
# fuzz/office_binary/regressions/; commit them: the tests replay that folder on every run.
# Not part of CI.
# Usage: tools/fuzz-office-binary.sh [seconds, default 180] [parallel jobs, default 1]
#
# The compiler must offer libstdc++'s std::expected, which needs clang 16 or later; Debian 12's
# clang-19 is used (Debian packages clang-19 and libclang-rt-19-dev, from tools/apt/optional/fuzz.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
jobs=${2:-1}
build="$root/build-fuzz-office-binary"

command -v clang++-19 >/dev/null || "$root/tools/deps.sh" fuzz

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYRNOX_FUZZ=ON -DLYRNOX_TESTS=OFF -DLYRNOX_DESKTOP=OFF \
  -DLYRNOX_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --target office_binary_fuzzer office_binary_seeds

seeds="$build/seeds"
rm -rf "$seeds" && mkdir -p "$seeds"
"$build/fuzz/office_binary_seeds" "$seeds"

corpus="$build/corpus"
mkdir -p "$corpus" "$root/fuzz/office_binary/regressions"
echo "== office_binary_fuzzer for ${seconds}s"
cd "$build"  # parallel jobs write their fuzz-<n>.log files here
# The input limit of the command is 128 MiB, but small inputs reach every path here.
"$build/fuzz/office_binary_fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -jobs="$jobs" -workers="$jobs" -print_final_stats=1 \
  -artifact_prefix="$root/fuzz/office_binary/regressions/" "$corpus" "$seeds"
