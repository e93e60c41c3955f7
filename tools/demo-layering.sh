#!/usr/bin/env bash
# Shows the layering check at work: plants includes that go up or sideways in a temporary
# copy of the sources and runs the check on it. Succeeds when the check refuses every one
# of them (and accepts the copy before they were planted).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
copy="$(mktemp -d)"
trap 'rm -rf "$copy"' EXIT
cp -r "$repo/src" "$repo/tools" "$copy/"

python3 "$repo/tools/check-layering.py" "$copy"

planted=(
  'src/office/model.hpp|#include "app/dispatcher.hpp"'
  'src/encoding/encoding.cpp|#include "platform/file_system.hpp"'
  'src/documents/export.cpp|#include "../terminal/shells.hpp"'
  'src/base/error.cpp|#include "encoding/encoding.hpp"'
  'src/zip/archive.cpp|#include "office/model.hpp"'
  'src/app/run.cpp|#include "desktop/run.hpp"'
  'tools/lyrnox_invoke.cpp|#include "desktop/run.hpp"'
)
for entry in "${planted[@]}"; do
  printf '%s\n' "${entry#*|}" >>"$copy/${entry%%|*}"
done

if output="$(python3 "$repo/tools/check-layering.py" "$copy" 2>&1)"; then
  echo "the check accepted the planted includes" >&2
  exit 1
fi
printf '%s\n' "$output"
for entry in "${planted[@]}"; do
  if ! grep -qF "${entry%%|*}:" <<<"$output"; then
    echo "the check missed ${entry%%|*}" >&2
    exit 1
  fi
done
echo "every planted include was refused"
