#!/usr/bin/env node
// Writes src/encoding/generated/{tables.hpp,tables.cpp} from the index data and label list
// that @exodus/bytes carries (the version pinned in ui/package.json). Run from anywhere after
// `npm ci` in ui/:  node tools/encoding/generate_tables.mjs
// The generated files are committed, so the build itself never needs node.

import { writeFileSync, readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
const pkgDir = join(root, 'ui', 'node_modules', '@exodus', 'bytes')
const pkg = JSON.parse(readFileSync(join(pkgDir, 'package.json'), 'utf8'))
if (pkg.version !== '1.16.0') throw new Error(`expected @exodus/bytes 1.16.0, found ${pkg.version}`)

const { getTable } = await import(join(pkgDir, 'fallback', 'multi-byte.table.js'))
const { getEncoding } = await import(join(pkgDir, 'fallback', 'single-byte.js'))
const labels = (await import(join(pkgDir, 'fallback', 'encoding.labels.js'))).default

// The standard's encodings in the order of EncodingId (src/encoding/encoding.hpp).
const encodings = [
  ['Utf8', 'utf-8'], ['Ibm866', 'ibm866'], ['Iso8859_2', 'iso-8859-2'], ['Iso8859_3', 'iso-8859-3'],
  ['Iso8859_4', 'iso-8859-4'], ['Iso8859_5', 'iso-8859-5'], ['Iso8859_6', 'iso-8859-6'],
  ['Iso8859_7', 'iso-8859-7'], ['Iso8859_8', 'iso-8859-8'], ['Iso8859_8I', 'iso-8859-8-i'],
  ['Iso8859_10', 'iso-8859-10'], ['Iso8859_13', 'iso-8859-13'], ['Iso8859_14', 'iso-8859-14'],
  ['Iso8859_15', 'iso-8859-15'], ['Iso8859_16', 'iso-8859-16'], ['Koi8R', 'koi8-r'], ['Koi8U', 'koi8-u'],
  ['Macintosh', 'macintosh'], ['Windows874', 'windows-874'], ['Windows1250', 'windows-1250'],
  ['Windows1251', 'windows-1251'], ['Windows1252', 'windows-1252'], ['Windows1253', 'windows-1253'],
  ['Windows1254', 'windows-1254'], ['Windows1255', 'windows-1255'], ['Windows1256', 'windows-1256'],
  ['Windows1257', 'windows-1257'], ['Windows1258', 'windows-1258'], ['XMacCyrillic', 'x-mac-cyrillic'],
  ['Gbk', 'gbk'], ['Gb18030', 'gb18030'], ['Big5', 'big5'], ['EucJp', 'euc-jp'],
  ['Iso2022Jp', 'iso-2022-jp'], ['ShiftJis', 'shift_jis'], ['EucKr', 'euc-kr'],
  ['Replacement', 'replacement'], ['Utf16Be', 'utf-16be'], ['Utf16Le', 'utf-16le'],
  ['XUserDefined', 'x-user-defined'],
]
const singleByte = encodings.slice(1, 29)
const idOf = new Map(encodings.map(([id, name]) => [name, id]))

// --- labels -------------------------------------------------------------------------------
const labelRows = []
for (const [name, aliases] of Object.entries(labels)) {
  if (!idOf.has(name)) throw new Error(`unknown encoding ${name}`)
  for (const label of [name, ...aliases]) labelRows.push([label, idOf.get(name)])
}
labelRows.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
if (labelRows.length !== 228) throw new Error(`expected 228 labels, found ${labelRows.length}`)
if (new Set(labelRows.map((r) => r[0])).size !== labelRows.length) throw new Error('duplicate label')
if (idOf.size !== 40 || new Set(labelRows.map((r) => r[1])).size !== 40) throw new Error('encoding count')

// --- index tables ------------------------------------------------------------------------
const hex = (n, w) => '0x' + n.toString(16).toUpperCase().padStart(w, '0')
function rows(values, w, perLine = 12) {
  const out = []
  for (let i = 0; i < values.length; i += perLine) {
    out.push('    ' + values.slice(i, i + perLine).map((v) => hex(v, w)).join(', ') + ',')
  }
  return out.join('\n')
}
// Turns the package's UTF-16 pairs (high << 16 | low) back into code points; 0 = no mapping.
function codePoint(v) {
  if (v <= 0xffff) return v
  const hi = v >>> 16, lo = v & 0xffff // prettier-ignore
  if (hi >= 0xd800 && hi <= 0xdbff && lo >= 0xdc00 && lo <= 0xdfff) {
    return 0x10000 + ((hi - 0xd800) << 10) + (lo - 0xdc00)
  }
  throw new Error(`unexpected table value ${v.toString(16)}`)
}
function table16(id) {
  const t = Array.from(getTable(id))
  for (const v of t) if (v > 0xffff) throw new Error(`${id}: value above U+FFFF`)
  return t
}

const gb18030 = table16('gb18030')
const jis0208 = table16('jis0208')
const jis0212 = table16('jis0212')
const eucKr = table16('euc-kr')
const katakana = table16('iso-2022-jp-katakana')
const ranges = getTable('gb18030-ranges')

// Big5: the four pointers that give two code points are marked with values above U+10FFFF.
const big5Pairs = { 1133: [0xca, 0x304], 1135: [0xca, 0x30c], 1164: [0xea, 0x304], 1166: [0xea, 0x30c] }
const big5 = Array.from(getTable('big5'), (v, pointer) => {
  if (big5Pairs[pointer]) return 0x110000 + Object.keys(big5Pairs).indexOf(String(pointer))
  return codePoint(v)
})

// The GB18030-2022 pointers must carry their current code points.
const gb2022 = { 7182: 0xfe10, 7183: 0xfe12, 7184: 0xfe11, 7185: 0xfe13, 7186: 0xfe14, 7187: 0xfe15,
  7188: 0xfe16, 7201: 0xfe17, 7202: 0xfe18, 7208: 0xfe19, 23775: 0x9fb4, 23783: 0x9fb5,
  23788: 0x9fb6, 23789: 0x9fb7, 23795: 0x9fb8, 23812: 0x9fb9, 23829: 0x9fba, 23845: 0x9fbb }
for (const [p, c] of Object.entries(gb2022)) {
  if (gb18030[p] !== c) throw new Error(`gb18030 pointer ${p} is not GB18030-2022 data`)
}

const singles = singleByte.map(([id, name]) => {
  // The package leaves out a tail of bytes that map to themselves (U+0080 + i).
  const codes = getEncoding(name)
  while (codes.length < 128) codes.push(0x80 + codes.length)
  if (codes.length !== 128) throw new Error(`${name}: ${codes.length} entries`)
  return [id, name, codes.map((c) => (c === 0xfffd ? 0 : c))]
})

const notice = `// Generated by tools/encoding/generate_tables.mjs from @exodus/bytes ${pkg.version}; do not edit.
// Index data and labels of the WHATWG Encoding Standard (https://encoding.spec.whatwg.org/),
// Copyright © WHATWG (Apple, Google, Mozilla, Microsoft), licensed under CC BY 4.0; see NOTICE.
// A value of 0 marks a pointer without a code point.`

const hpp = `${notice}

#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "encoding/encoding.hpp"

namespace lyrnox::encoding::tables {

struct Label {
    std::string_view label;
    EncodingId id;
};

// Every label of the standard, sorted by byte value.
extern const std::array<Label, ${labelRows.length}> labels;

// Bytes 0x80..0xFF of the single-byte encodings, in EncodingId order from Ibm866 to XMacCyrillic.
extern const std::uint16_t single_byte[${singles.length}][128];

extern const std::uint16_t gb18030[${gb18030.length}];
// Pairs of (pointer, code point) of the gb18030 ranges index.
extern const std::uint32_t gb18030_ranges[${ranges.length}][2];
// Values 0x110000..0x110003 mark pointers 1133, 1135, 1164 and 1166 (two code points each).
extern const std::uint32_t big5[${big5.length}];
extern const std::uint16_t jis0208[${jis0208.length}];
extern const std::uint16_t jis0212[${jis0212.length}];
extern const std::uint16_t euc_kr[${eucKr.length}];
extern const std::uint16_t iso2022jp_katakana[${katakana.length}];

}  // namespace lyrnox::encoding::tables
`

const cpp = `${notice}

#include "encoding/generated/tables.hpp"

namespace lyrnox::encoding::tables {

const std::array<Label, ${labelRows.length}> labels{{
${labelRows.map(([l, id]) => `    {"${l}", EncodingId::${id}},`).join('\n')}
}};

const std::uint16_t single_byte[${singles.length}][128] = {
${singles.map(([id, name, codes]) => `    // ${name}\n    {\n${rows(codes, 4).replace(/^/gm, '    ')}\n    },`).join('\n')}
};

const std::uint16_t gb18030[${gb18030.length}] = {
${rows(gb18030, 4)}
};

const std::uint32_t gb18030_ranges[${ranges.length}][2] = {
${ranges.map(([p, c]) => `    {${p}, ${hex(c, 4)}},`).join('\n')}
};

const std::uint32_t big5[${big5.length}] = {
${rows(big5, 5, 10)}
};

const std::uint16_t jis0208[${jis0208.length}] = {
${rows(jis0208, 4)}
};

const std::uint16_t jis0212[${jis0212.length}] = {
${rows(jis0212, 4)}
};

const std::uint16_t euc_kr[${eucKr.length}] = {
${rows(eucKr, 4)}
};

const std::uint16_t iso2022jp_katakana[${katakana.length}] = {
${rows(katakana, 4)}
};

}  // namespace lyrnox::encoding::tables
`

const out = join(root, 'src', 'encoding', 'generated')
writeFileSync(join(out, 'tables.hpp'), hpp)
writeFileSync(join(out, 'tables.cpp'), cpp)
console.log(`wrote ${labelRows.length} labels, ${singles.length} single-byte tables and the multi-byte indexes to ${out}`)
