#!/usr/bin/env node
// Differential test of our decoders against @exodus/bytes' TextDecoder (the version pinned in
// ui/package.json). Runs the same seeded random and edge-case byte strings for every encoding
// through both and compares the replacing decode's text, its error flag and the strict verdict.
// Usage: node differential_test.mjs <path of encoding_decode_driver> [seed]

import { spawnSync } from 'node:child_process'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
const { TextDecoder } = await import(join(root, 'ui', 'node_modules', '@exodus', 'bytes', 'encoding.js'))

const driver = process.argv[2]
const seed = Number(process.argv[3] ?? 20261217)
if (!driver) {
  console.error('usage: differential_test.mjs <driver> [seed]')
  process.exit(2)
}

// mulberry32: small, seeded, good enough for test inputs.
let state = seed >>> 0
function random() {
  state = (state + 0x6d2b79f5) >>> 0
  let t = state
  t = Math.imul(t ^ (t >>> 15), t | 1)
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296
}
const pick = (list) => list[Math.floor(random() * list.length)]
const range = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i)

const singleByte = [
  'ibm866', 'iso-8859-2', 'iso-8859-3', 'iso-8859-4', 'iso-8859-5', 'iso-8859-6', 'iso-8859-7',
  'iso-8859-8', 'iso-8859-8-i', 'iso-8859-10', 'iso-8859-13', 'iso-8859-14', 'iso-8859-15',
  'iso-8859-16', 'koi8-r', 'koi8-u', 'macintosh', 'windows-874', 'windows-1250', 'windows-1251',
  'windows-1252', 'windows-1253', 'windows-1254', 'windows-1255', 'windows-1256', 'windows-1257',
  'windows-1258', 'x-mac-cyrillic', 'x-user-defined',
]
// Bytes that matter to each decoder: leads, trail limits, escapes, surrogate halves.
const gbPool = [0x80, 0x81, 0x84, 0x90, 0xa1, 0xa3, 0xa6, 0xd6, 0xe3, 0xfe, 0xff, 0x30, 0x31, 0x32,
  0x35, 0x36, 0x39, 0x3a, 0x40, 0x7e, 0x7f, 0xa0, 0xa4, 0xa5, 0xd0, 0x9a, 0xf4, 0x37, 0x59, 0xd9]
const pools = {
  'utf-8': [0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xe4, 0xed, 0xee,
    0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xf8, 0xfe, 0xff, 0xb8, 0xad, 0xbd],
  'utf-16le': [0x00, 0xd8, 0xdb, 0xdc, 0xdf, 0x3d, 0x41, 0xfe, 0xff, 0xfd, 0x4e],
  'utf-16be': [0x00, 0xd8, 0xdb, 0xdc, 0xdf, 0x3d, 0x41, 0xfe, 0xff, 0xfd, 0x4e],
  gbk: gbPool,
  gb18030: gbPool,
  big5: [0x80, 0x81, 0x87, 0x88, 0xa1, 0xa3, 0xa4, 0xc6, 0xc8, 0xf9, 0xfe, 0xff, 0x40, 0x62, 0x64,
    0x7e, 0x7f, 0xa0, 0xa5, 0xe1, 0x45],
  'euc-jp': [0x80, 0x8e, 0x8f, 0xa0, 0xa1, 0xa2, 0xa4, 0xb0, 0xdf, 0xe0, 0xfe, 0xff, 0x41],
  'iso-2022-jp': [0x1b, 0x1b, 0x24, 0x28, 0x40, 0x42, 0x42, 0x4a, 0x49, 0x21, 0x30, 0x5f, 0x60, 0x7e,
    0x5c, 0x0e, 0x0f, 0x80, 0x41, 0x0a, 0x7f],
  shift_jis: [0x80, 0x81, 0x82, 0x9f, 0xa0, 0xa1, 0xa2, 0xdf, 0xe0, 0xef, 0xf0, 0xf9, 0xfc, 0xfd, 0xff,
    0x40, 0x7e, 0x7f, 0xfc],
  'euc-kr': [0x80, 0x81, 0xa1, 0xb0, 0xc6, 0xc8, 0xfd, 0xfe, 0xff, 0x41, 0x5a, 0x5b, 0x61, 0x7a, 0x7b],
}

function randomBytes(name, length) {
  const pool = pools[name] ?? range(0x80, 0xff)
  const bytes = []
  for (let i = 0; i < length; i++) {
    const r = random()
    bytes.push(r < 0.6 ? pick(pool) : r < 0.8 ? Math.floor(random() * 0x80) : Math.floor(random() * 0x100))
  }
  return bytes
}

const cases = []
const names = [...Object.keys(pools), ...singleByte, 'replacement']
for (const name of names) {
  cases.push([name, []])
  for (const b of range(0, 255)) cases.push([name, [b]])
  const count = singleByte.includes(name) ? 40 : 400
  for (let i = 0; i < count; i++) cases.push([name, randomBytes(name, Math.floor(random() * 24))])
}
// Long inputs cross the decoders' internal block boundaries.
for (const name of ['utf-8', 'utf-16le', 'gb18030', 'big5', 'shift_jis', 'iso-2022-jp']) {
  for (let i = 0; i < 3; i++) cases.push([name, randomBytes(name, 16384 + Math.floor(random() * 40))])
}

const hex = (bytes) => Buffer.from(bytes).toString('hex')
function reference(name, bytes) {
  if (name === 'replacement') {
    const text = bytes.length > 0 ? '\uFFFD' : ''
    return { text, errors: bytes.length > 0, strict: bytes.length > 0 ? null : '' }
  }
  const input = Uint8Array.from(bytes)
  const text = new TextDecoder(name, { ignoreBOM: true }).decode(input)
  let strict = null
  try {
    strict = new TextDecoder(name, { ignoreBOM: true, fatal: true }).decode(input)
  } catch {}
  return { text, errors: strict === null, strict }
}

const run = spawnSync(driver, { input: cases.map(([n, b]) => `${n} ${hex(b)}\n`).join(''), maxBuffer: 1 << 28 })
if (run.status !== 0) {
  console.error(`driver failed: ${run.status} ${run.stderr}`)
  process.exit(1)
}
const lines = run.stdout.toString('latin1').split('\n')
let failures = 0
cases.forEach(([name, bytes], i) => {
  const want = reference(name, bytes)
  const wantLine = `x${Buffer.from(want.text).toString('hex')} ${want.errors ? 1 : 0} ${
    want.strict === null ? '-' : 'x' + Buffer.from(want.strict).toString('hex')
  }`
  if (lines[i] !== wantLine) {
    if (failures++ < 10) {
      console.error(`${name} ${hex(bytes).slice(0, 200)}\n  ours:   ${lines[i]?.slice(0, 200)}\n  theirs: ${wantLine.slice(0, 200)}`)
    }
  }
})
console.log(`${cases.length} cases over ${names.length} encodings (seed ${seed}): ${failures} differences`)
process.exit(failures === 0 ? 0 : 1)
