#!/usr/bin/env bash
# Regenerates the binary Office test documents in tests/office_binary/data/ from the sources in
# tests/office_binary/sources/ (and two generated large ones for the benchmarks) with
# LibreOffice. The results are committed, so the tests never need LibreOffice.
# Needs: libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
src="$root/tests/office_binary/sources"
out="$root/tests/office_binary/data"
command -v soffice >/dev/null || {
    echo "soffice not found: install libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile="file://$work/profile"
mkdir -p "$out"

convert() {  # convert <filter> <source>
    soffice -env:UserInstallation="$profile" --headless --convert-to "$1" --outdir "$work" "$2" >/dev/null 2>&1
}

convert 'doc:MS Word 97' "$src/document.html"
convert 'xls:MS Excel 97' "$src/workbook.fods"
convert 'ppt:MS PowerPoint 97' "$src/presentation.fodp"
cp "$work/document.doc" "$out/document.doc"
cp "$work/workbook.xls" "$out/workbook.xls"
cp "$work/presentation.ppt" "$out/presentation.ppt"

# 1,600 paragraphs of text for the DOC benchmark.
{
    echo '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Long</title></head><body>'
    for i in $(seq 1 1600); do
        if (( i % 100 == 1 )); then echo "<h2>Chapter $(( i / 100 + 1 ))</h2>"; fi
        echo "<p>Paragraph $i: the quick brown fox jumps over the <b>lazy</b> dog, again and again.</p>"
    done
    echo '</body></html>'
} > "$work/long.html"
convert 'doc:MS Word 97' "$work/long.html"
cp "$work/long.doc" "$out/long.doc"

# 12,000 rows for the XLS benchmark and the row cut.
{
    echo 'Row,Name,Value'
    for i in $(seq 1 12000); do echo "$i,Name $i,$(( i * 7 % 1000 )).5"; done
} > "$work/rows.csv"
convert 'xls:MS Excel 97' "$work/rows.csv"
cp "$work/rows.xls" "$out/rows.xls"

ls -l "$out"
