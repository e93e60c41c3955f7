"""What the reading pane's window tests share: files made on the spot (PNG, PDF, EPUB, a large
log, a Markdown page), the explorer and toolbar helpers, screenshots per theme, and a test
class that opens one window on its workspace for all of its tests."""

import json
import os
import struct
import tempfile
import time
import unittest
import zipfile
import zlib
from pathlib import Path

from lyrnox_e2e import LyrnoxApp

HERE = Path(__file__).resolve().parent
OFFICE_DATA = HERE.parent / 'office' / 'data'
ARTIFACTS = Path(os.environ.get('LYRNOX_E2E_ARTIFACTS') or tempfile.gettempdir())


# -- files made by the test -------------------------------------------------------------------

def png(width, height, rgb):
    """A solid-colour PNG."""
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    row = b'\0' + bytes(rgb) * width
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(row * height)) + chunk(b'IEND', b''))


def pdf(text):
    """A one-page PDF showing one line of text."""
    stream = f'BT /F1 24 Tf 72 720 Td ({text}) Tj ET'.encode()
    objects = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R '
        b'/Resources << /Font << /F1 5 0 R >> >> >>',
        b'<< /Length %d >>\nstream\n' % len(stream) + stream + b'\nendstream',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    ]
    out = bytearray(b'%PDF-1.4\n')
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for offset in offsets:
        out += b'%010d 00000 n \n' % offset
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (
        len(objects) + 1, xref)
    return bytes(out)


def epub(chapters):
    """An EPUB book with the given (title, paragraphs) chapters in its spine."""
    path = Path(tempfile.mkstemp(suffix='.epub')[1])
    with zipfile.ZipFile(path, 'w') as book:
        book.writestr(zipfile.ZipInfo('mimetype'), 'application/epub+zip')
        book.writestr('META-INF/container.xml',
                      '<?xml version="1.0"?><container version="1.0" '
                      'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
                      '<rootfile full-path="OEBPS/content.opf" '
                      'media-type="application/oebps-package+xml"/></rootfiles></container>',
                      compress_type=zipfile.ZIP_DEFLATED)
        manifest, spine = '', ''
        for index, (title, paragraphs) in enumerate(chapters, 1):
            body = ''.join(f'<p>{p}</p>' for p in paragraphs)
            book.writestr(f'OEBPS/ch{index}.xhtml',
                          '<?xml version="1.0" encoding="utf-8"?><html '
                          'xmlns="http://www.w3.org/1999/xhtml"><head><title>'
                          f'{title}</title></head><body><h1>{title}</h1>{body}</body></html>',
                          compress_type=zipfile.ZIP_DEFLATED)
            manifest += (f'<item id="c{index}" href="ch{index}.xhtml" '
                         'media-type="application/xhtml+xml"/>')
            spine += f'<itemref idref="c{index}"/>'
        book.writestr('OEBPS/content.opf',
                      '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" '
                      'version="3.0"><metadata/><manifest>' + manifest + '</manifest><spine>'
                      + spine + '</spine></package>', compress_type=zipfile.ZIP_DEFLATED)
    data = path.read_bytes()
    path.unlink()
    return data


def big_log():
    """About 5 MB of numbered log lines."""
    lines = [f'{i:07d} 2026-12-17T05:00:00Z worker[{i % 7}] INFO processed request {i} in '
             f'{i % 97} ms' for i in range(1, 70001)]
    return ('\n'.join(lines) + '\n').encode()


FIND_TARGET = 'zanzibarquill'
MARKDOWN = '\n'.join([
    '# Field notes',
    '',
    'A picture from the folder:',
    '',
    '![Red square](pics/a.png)',
    '',
    '| Name | Count |',
    '|:-----|------:|',
    '| apples | 3 |',
    '| pears | 12 |',
    '',
    '```cpp',
    'int main() { return 0; }',
    '```',
    '',
    *[f'Filler paragraph {i} so that the document scrolls.\n' for i in range(60)],
    f'The hidden word {FIND_TARGET} sits near the end.',
    '',
    *[f'Closing paragraph {i}.\n' for i in range(20)],
])


# -- page helpers ----------------------------------------------------------------------------

ROW_NAMES = '[...document.querySelectorAll(".tree-row .tree-name")].map((e) => e.textContent)'


def row(app, name):
    for element in app.find_all('.tree-row'):
        if app.execute('return arguments[0].querySelector(".tree-name").textContent;',
                       element) == name:
            return element
    raise AssertionError(f'no row {name}')


# The HTML preview frame's document, as a script expression.
FRAME_DOC = 'document.querySelector("iframe.html-preview")?.contentDocument'


def open_file(app, relative):
    """Opens a workspace file from the explorer, expanding its folders first."""
    parts = relative.split('/')
    for folder in parts[:-1]:
        if app.execute(f'return {ROW_NAMES}.includes(arguments[0]);', parts[-1]):
            break
        app.wait_for(f'{ROW_NAMES}.includes({json.dumps(folder)})', 10)
        row(app, folder).click()
    app.wait_for(f'{ROW_NAMES}.includes({json.dumps(parts[-1])})', 10)
    row(app, parts[-1]).click()


def choose(app, label, value):
    """Picks an option of the toolbar selector with this label ("Theme:", "Encoding:"...)."""
    app.execute('const control = [...document.querySelectorAll(".preview-toolbar label")]'
                '.find((l) => l.textContent.trim() === arguments[0]).parentElement;'
                'const select = control.querySelector("select");'
                'select.value = arguments[1]; select.dispatchEvent(new Event("change"));',
                label, value)


def use_theme(app, theme, settle=0.4):
    """Switches the reading theme and waits until the pane shows it."""
    choose(app, 'Theme:', theme)
    app.wait_for(f'document.querySelector(".preview-pane.theme-{theme}") !== null', 5)
    time.sleep(settle)


def wait_ready(app, timeout=20):
    """Waits until the status bar says the document is ready."""
    app.wait_for('[...document.querySelectorAll(".preview-statusbar span")]'
                 '.some((s) => s.textContent === "Ready")', timeout)


def status(app):
    return app.execute('return [...document.querySelectorAll(".preview-statusbar span")]'
                       '.map((s) => s.textContent);')


def shots(app, view):
    """Screenshots of the current view in the light and dark themes."""
    paths = []
    for theme in ('light', 'dark'):
        use_theme(app, theme)
        paths.append(app.screenshot(ARTIFACTS / f'preview-{view}-{theme}.png'))
    choose(app, 'Theme:', 'light')
    return paths


class WindowTest(unittest.TestCase):
    """One window for all the tests of a class: opened on the workspace that `files()` gives,
    ready once the explorer lists `first_row`."""
    name = 'window'
    first_row = ''
    app = None

    @staticmethod
    def files():
        return {}

    @classmethod
    def prepare(cls, app):
        """Runs once the window is open, before the explorer is waited for."""

    @classmethod
    def setUpClass(cls):
        cls.app = LyrnoxApp(workspace=cls.files(), name=cls.name)
        cls.app.__enter__()
        cls.addClassCleanup(cls.app.__exit__, None, None, None)
        cls.prepare(cls.app)
        cls.app.wait_for(f'{ROW_NAMES}.includes({json.dumps(cls.first_row)})', 15)

    def escape(self):
        """Closes a viewer or a menu left open."""
        self.app.execute('window.dispatchEvent(new KeyboardEvent("keydown", {key: "Escape"}));')
