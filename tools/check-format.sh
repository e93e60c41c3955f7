#!/usr/bin/env bash
# Fails when a C++ file of ours is not as clang-format would write it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -co --exclude-standard -- 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' \
  'tools/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' | grep -v '/generated/' |
  xargs -r clang-format --dry-run --Werror
