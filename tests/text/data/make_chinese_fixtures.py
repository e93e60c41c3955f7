#!/usr/bin/env python3
"""Writes the Chinese detection fixtures from Debian's message catalogues (run once; the
outputs are committed). Each fixture is the first translations of dpkg's catalogue that hold
Chinese text, one message a line, encoded as the fixture's name says:

  zh_tw.big5  Traditional Chinese (zh_TW) in Big5
  zh_cn.gbk   Simplified Chinese (zh_CN) in GBK
  zh_tw.gbk   the Traditional Chinese text in GBK: most of its characters lie outside
              GB2312, in GBK's extension areas
"""
import struct
import sys
from pathlib import Path

LIMIT = 4096


def translations(path):
    data = Path(path).read_bytes()
    order = "<" if struct.unpack("<I", data[:4])[0] == 0x950412DE else ">"
    _, _, count, _, table = struct.unpack(order + "5I", data[:20])
    for i in range(count):
        length, offset = struct.unpack(order + "2I", data[table + 8 * i : table + 8 * i + 8])
        for part in data[offset : offset + length].split(b"\0"):
            text = part.decode("utf-8", "ignore")
            if sum("\u4e00" <= c <= "\u9fff" for c in text) >= 8:
                yield " ".join(text.split())


def fixture(locale, encoding):
    out = b""
    for text in translations(f"/usr/share/locale/{locale}/LC_MESSAGES/dpkg.mo"):
        try:
            line = text.encode(encoding) + b"\n"
        except UnicodeEncodeError:
            continue
        if len(out) + len(line) > LIMIT:
            break
        out += line
    return out


here = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
for name, locale, encoding in [
    ("zh_tw.big5", "zh_TW", "big5"),
    ("zh_cn.gbk", "zh_CN", "gbk"),
    ("zh_tw.gbk", "zh_TW", "gbk"),
]:
    (here / name).write_bytes(fixture(locale, encoding))
