#!/usr/bin/env bash
# Builds the Office converter's libFuzzer target with clang (under ASan + UBSan) and runs it for
# a while. Inputs are whole files (first byte 0) or one XML part of a DOCX, XLSX or PPTX sample
# (first byte: which part); the seed corpus is made from the parts of tests/office/data.
# Inputs that break something are written to fuzz/office/regressions/; commit them: the Office
# tests replay that folder on every test run. Not part of CI.
# Usage: tools/fuzz-office.sh [seconds, default 180] [parallel jobs, default 1]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
jobs=${2:-1}
build="$root/build-fuzz-office"

# clang 14 cannot compile libstdc++ 12's std::expected (conditionally trivial destructors), so
# the fuzzers use Debian's clang 16 with its libFuzzer runtime, installed here when missing.
# clang 16 has what std::expected needs but still reports concepts as 201907, which hides the
# header's contents, hence the raised feature macro below.
if ! command -v clang++-16 >/dev/null || [ ! -d /usr/lib/llvm-16/lib/clang/16/lib/linux ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    clang-16 libclang-rt-16-dev
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYRNOX_FUZZ=ON -DLYRNOX_TESTS=OFF -DLYRNOX_DESKTOP=OFF \
  -DLYRNOX_SANITIZE=address,undefined \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -D__cpp_concepts=202002L -Wno-macro-redefined" >/dev/null
cmake --build "$build" --target office_fuzzer

# Seeds: every part the harness replaces, prefixed with its selector byte, and the samples whole.
seeds="$build/seeds"
rm -rf "$seeds" && mkdir -p "$seeds"
python3 - "$root/tests/office/data" "$seeds" <<'PY'
import sys, zipfile, os
data, out = sys.argv[1], sys.argv[2]
parts = [("writer.docx", "word/document.xml"), ("writer.docx", "word/styles.xml"),
         ("writer.docx", "word/numbering.xml"), ("workbook.xlsx", "xl/worksheets/sheet1.xml"),
         ("workbook.xlsx", "xl/sharedStrings.xml"), ("workbook.xlsx", "xl/styles.xml"),
         ("workbook.xlsx", "xl/workbook.xml"), ("slides.pptx", "ppt/slides/slide3.xml"),
         ("slides.pptx", "ppt/presentation.xml"), ("slides.pptx", "ppt/slides/_rels/slide3.xml.rels")]
for i, (sample, part) in enumerate(parts):
    with zipfile.ZipFile(os.path.join(data, sample)) as z:
        open(os.path.join(out, "part-%d" % i), "wb").write(bytes([i + 1]) + z.read(part))
for name in ("styles.docx", "workbook.xlsx", "impress.pptx"):
    open(os.path.join(out, "file-" + name), "wb").write(b"\0" + open(os.path.join(data, name), "rb").read())
PY

corpus="$build/corpus"
mkdir -p "$corpus" "$root/fuzz/office/regressions"
echo "== office_fuzzer for ${seconds}s (logs of parallel jobs: $build/fuzz-*.log)"
cd "$build"
# rss_limit_mb: a part inflates to 256 MiB at most and the readers bound what they build.
"$build/fuzz/office_fuzzer" -max_total_time="$seconds" -max_len=200000 -timeout=20 \
  -rss_limit_mb=2048 -jobs="$jobs" -workers="$jobs" -print_final_stats=1 \
  -artifact_prefix="$root/fuzz/office/regressions/" "$corpus" "$seeds"
