#!/usr/bin/env bash
# Regenerates the Office test documents in tests/office/data/ from the sources in
# tests/office/sources/ with LibreOffice (headless) and pandoc, so the tests read what real
# producers write. The generated files are committed; the tests never run these programs.
# Needs (installed here when missing, never by CI): libreoffice-writer-nogui,
# libreoffice-calc-nogui, libreoffice-impress-nogui, pandoc.
# Usage: tools/office-fixtures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sources="$root/tests/office/sources"
data="$root/tests/office/data"
packages=(libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui pandoc)

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$sources"/* "$work"/
cd "$work"
# A private profile keeps the user's LibreOffice settings out of the output.
soffice=(soffice -env:UserInstallation=file://"$work"/profile --headless)

# Writer: an HTML page (lists, tables with spans and a nested table, links) and a flat ODF
# text (styles, toggled-off bold, double strike, symbol font, page break).
"${soffice[@]}" --infilter="HTML (StarWriter)" --convert-to docx:"MS Word 2007 XML" writer.html >/dev/null
"${soffice[@]}" --convert-to docx:"MS Word 2007 XML" styles.fodt >/dev/null
# Calc: value types, formats, merges, two sheets; and a sheet one row over the row cut.
"${soffice[@]}" --convert-to xlsx:"Calc MS Excel 2007 XML" workbook.fods >/dev/null
seq 1 10001 | sed 's/^/Row /' > rows.csv
"${soffice[@]}" --infilter=CSV:44,34,76 --convert-to xlsx:"Calc MS Excel 2007 XML" rows.csv >/dev/null
# Impress: title and outline placeholders, speaker notes.
"${soffice[@]}" --convert-to pptx:"Impress MS PowerPoint 2007 XML" impress.fodp >/dev/null
# pandoc: Title style, image alt text, nested numbered and bulleted lists, slides.
pandoc pandoc.md -o pandoc.docx
pandoc slides.md -o slides.pptx

mkdir -p "$data"
cp writer.docx styles.docx workbook.xlsx rows.xlsx impress.pptx pandoc.docx slides.pptx "$data"/
# The same documents under the other extension: the first bytes decide the format.
cp writer.docx "$data"/docx-named.doc
echo "Wrote: $(cd "$data" && ls | tr '\n' ' ')"
