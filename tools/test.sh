#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine and runs every test:
#   1. installs missing Debian packages and the interface's npm packages,
#   2. builds the app and runs all tests (C++ unit tests, interface component tests,
#      end-to-end tests of the real window under Xvfb, the format check) with ctest,
#   3. builds again under AddressSanitizer + UndefinedBehaviorSanitizer and runs the
#      native unit tests, then under ThreadSanitizer for the terminal tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

tools/deps.sh

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

echo "== build and test"
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" -LE tsan)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DLYRNOX_DESKTOP=OFF \
  -DLYRNOX_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -LE 'e2e|ui|format|tsan')

echo "== ThreadSanitizer (terminal)"
cmake -S . -B build-tsan "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DLYRNOX_DESKTOP=OFF \
  -DLYRNOX_SANITIZE=thread
cmake --build build-tsan -j "$jobs"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" -L tsan)
