"""How the reader looks in the real window, where computed styles say nothing: pixels of a
screenshot at places the layout names. Each case is a drift that a before/after screenshot
comparison once found."""

import os
import struct
import tempfile
import time
import unittest
import zlib
from pathlib import Path

from lyrnox_e2e import LyrnoxApp
from preview_fixture import choose, open_file, ROW_NAMES, use_theme, wait_ready

ARTIFACTS = Path(os.environ.get('LYRNOX_E2E_ARTIFACTS') or tempfile.gettempdir())
TABLE = ('# Table\n\n| Name | Count | Note |\n|:-----|------:|:----:|\n'
         '| apples | 3 | fresh |\n| pears | 12 | ripe |\n')


def decode_png(data):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG, as WebDriver gives."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG')
    pos, idat = 8, []
    header = None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat.append(body)
        elif kind == b'IEND':
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f'unsupported PNG: depth {depth}, colour type {colour}')
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b''.join(idat))
    stride = width * bpp
    rows, prev, p = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rgb = bytearray(width * 3)
        for channel in range(3):
            rgb[channel::3] = line[channel::bpp]
        rows.append(bytes(rgb))
        prev = line
    return width, height, rows


def pixel(rows, x, y):
    return tuple(rows[y][3 * x:3 * x + 3])


def near(colour, expected, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def rgb(text):
    """'rgb(224, 224, 224)' as a tuple."""
    return tuple(int(float(v)) for v in text[text.index('(') + 1:text.index(')')].split(',')[:3])


CELLS = ('return [...document.querySelectorAll(".markdown-body th")].map((c) => {'
         ' const r = c.getBoundingClientRect(); const s = getComputedStyle(c);'
         ' return {left: r.left, right: r.right, top: r.top, bottom: r.bottom,'
         ' line: s.borderLeftColor, ground: s.backgroundColor}; });')


class LooksTest(unittest.TestCase):
    @staticmethod
    def stable_shot(app, measure, name):
        """The layout facts and a screenshot's rows, taken while the layout holds still."""
        for _ in range(10):
            facts = app.execute(measure)
            shot = app.screenshot(ARTIFACTS / name)
            if app.execute(measure) == facts:
                return facts, decode_png(shot.read_bytes())[2]
            time.sleep(0.3)
        raise AssertionError(f'the layout kept moving: {facts}')

    def test_the_lines_between_table_head_cells_are_drawn_in_every_theme(self):
        with LyrnoxApp(workspace={'table.md': TABLE}, name='looks-table') as app:
            app.wait_for(f'{ROW_NAMES}.includes("table.md")', 15)
            open_file(app, 'table.md')
            app.wait_for('document.querySelectorAll(".markdown-body th").length === 3', 20)
            wait_ready(app)
            for theme in ('light', 'sepia', 'dark'):
                use_theme(app, theme)
                cells, rows = self.stable_shot(app, CELLS, f'looks-table-{theme}.png')
                line = rgb(cells[0]['line'])
                ground = rgb(cells[0]['ground'])
                self.assertFalse(near(line, ground), (theme, line, ground))
                for left, right in zip(cells, cells[1:]):
                    edge = round((left['right'] + right['left']) / 2)
                    middle = round((right['top'] + right['bottom']) / 2)
                    around = [pixel(rows, x, middle) for x in range(edge - 2, edge + 3)]
                    self.assertTrue(any(near(colour, line) for colour in around),
                                    f'{theme}: no {line} line at x {edge}, y {middle}: {around}')
            choose(app, 'Theme:', 'light')


if __name__ == '__main__':
    unittest.main()
