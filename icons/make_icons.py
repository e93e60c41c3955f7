#!/usr/bin/env python3
"""Makes the application's icons from one source image, icons/source.svg.

Writes 32x32.png, 128x128.png, 128x128@2x.png (256 pixels), icon.ico (PNG images of 16, 24,
32, 48, 64 and 256 pixels) and icon.icns (PNG images of 16 to 1024 pixels) beside it.
Needs rsvg-convert (Debian librsvg2-bin); everything else is Python's standard library.

Usage: icons/make_icons.py
"""

import struct
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE / 'source.svg'

ICO_SIZES = [16, 24, 32, 48, 64, 256]
# ICNS element types that hold PNG data, by pixel size.
ICNS_TYPES = [(b'icp4', 16), (b'icp5', 32), (b'icp6', 64), (b'ic07', 128), (b'ic08', 256),
              (b'ic09', 512), (b'ic10', 1024)]


def render(size, scratch):
    out = Path(scratch) / f'{size}.png'
    subprocess.run(['rsvg-convert', '--width', str(size), '--height', str(size),
                    '--format', 'png', '--output', str(out), str(SOURCE)], check=True)
    return out.read_bytes()


def ico(images):
    """An ICO file whose entries are PNG images (one per size, in the given order)."""
    header = struct.pack('<HHH', 0, 1, len(images))
    directory = b''
    data = b''
    offset = 6 + 16 * len(images)
    for size, png in images:
        dimension = 0 if size >= 256 else size
        directory += struct.pack('<BBBBHHII', dimension, dimension, 0, 0, 1, 32, len(png),
                                 offset + len(data))
        data += png
    return header + directory + data


def icns(images):
    body = b''.join(kind + struct.pack('>I', 8 + len(png)) + png for kind, png in images)
    return b'icns' + struct.pack('>I', 8 + len(body)) + body


def main():
    with tempfile.TemporaryDirectory() as scratch:
        sizes = sorted(set(ICO_SIZES + [s for _, s in ICNS_TYPES] + [128]))
        png = {size: render(size, scratch) for size in sizes}
    (HERE / '32x32.png').write_bytes(png[32])
    (HERE / '128x128.png').write_bytes(png[128])
    (HERE / '128x128@2x.png').write_bytes(png[256])
    (HERE / 'icon.ico').write_bytes(ico([(s, png[s]) for s in [32, 16, 24, 48, 64, 256]]))
    (HERE / 'icon.icns').write_bytes(icns([(kind, png[s]) for kind, s in ICNS_TYPES]))
    return 0


if __name__ == '__main__':
    sys.exit(main())
