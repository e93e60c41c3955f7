#!/usr/bin/env bash
# Times the Office converter against its goals and against pandoc on the same DOCX, in one run:
#   DOCX (1,600 paragraphs with tables and lists): under 5% of `pandoc -f docx -t html`'s time
#   XLSX (12,000 rows x 5 columns, cut to 10,000): under 150 ms and under 100 MB peak memory
#   XLSX (12,000 rows x 5 number columns with percent, currency, thousands, date and
#   accounting formats): under 1.5x the same workbook shown as General
#   PPTX (300 slides): under 200 ms
# pandoc is installed when missing (Debian package pandoc); if that fails the peer is skipped.
# Usage: bench/office/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench-office"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLYRNOX_BENCH=ON \
  -DLYRNOX_TESTS=OFF -DLYRNOX_DESKTOP=OFF >/dev/null
cmake --build "$build" --target office_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/office_bench" --write "$work"

if ! command -v pandoc >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  { "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends pandoc >/dev/null 2>&1; } || true
fi

status=0
check() {  # name, measured, limit, unit
  if awk -v m="$2" -v l="$3" 'BEGIN { exit !(m < l) }'; then
    echo "PASS $1: $2 $4 (goal < $3 $4)"
  else
    echo "FAIL $1: $2 $4 (goal < $3 $4)"; status=1
  fi
}

read -r docx_ms _ _ _ _ < <("$build/bench/office_bench" --convert "$work/bench.docx" 10)
read -r xlsx_ms _ xlsx_mb _ _ < <("$build/bench/office_bench" --convert "$work/bench.xlsx" 5)
read -r formatted_ms _ _ _ _ < <("$build/bench/office_bench" --convert "$work/formatted.xlsx" 5)
read -r general_ms _ _ _ _ < <("$build/bench/office_bench" --convert "$work/general.xlsx" 5)
read -r pptx_ms _ _ _ _ < <("$build/bench/office_bench" --convert "$work/bench.pptx" 5)
check "XLSX 12,000 rows" "$xlsx_ms" 150 ms
check "XLSX peak memory" "$xlsx_mb" 100 MB
echo "XLSX 12,000 number rows: formatted $formatted_ms ms, General $general_ms ms"
ratio=$(awk -v a="$formatted_ms" -v b="$general_ms" 'BEGIN { printf "%.2f", a / b }')
check "XLSX formatted / General" "$ratio" 1.5 x
check "PPTX 300 slides" "$pptx_ms" 200 ms

if command -v pandoc >/dev/null; then
  best=""
  for _ in 1 2 3; do
    start=$(date +%s%N)
    pandoc -f docx -t html "$work/bench.docx" -o /dev/null
    took=$(( ($(date +%s%N) - start) / 1000 ))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  pandoc_ms=$(awk -v us="$best" 'BEGIN { printf "%.3f", us / 1000 }')
  percent=$(awk -v a="$docx_ms" -v b="$pandoc_ms" 'BEGIN { printf "%.2f", 100 * a / b }')
  echo "DOCX 1,600 paragraphs: ours $docx_ms ms, pandoc $pandoc_ms ms"
  check "DOCX share of pandoc's time" "$percent" 5 "%"
else
  echo "SKIP DOCX peer: pandoc is not installed (ours: $docx_ms ms)"
fi
exit $status
