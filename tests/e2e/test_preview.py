"""The reading pane in the real window: every document view opened from the explorer, the
Markdown image viewer, the part navigation of a large file, encodings, image stepping with the
keys, Find, Export Word, and documents that try to run script. Screenshots of each view in the
light and dark themes go to the artifacts folder (preview-<view>-<theme>.png).

Export Word answers its save dialog through a page-level stand-in: a listener on the window, in
the capture phase, takes the "plugin:dialog|save" and "plugin:dialog|message" calls before the
bridge sees them and answers them itself, so no GTK dialog opens under Xvfb."""

import json
import os
import shutil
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


GBK_TEXT = ('第一章 春天\n\n春天来了，山上的花都开了。小河里的水哗哗地流着，孩子们在田野里奔跑，'
            '笑声传得很远。\n\n第二章 夏天\n\n夏天的夜晚，星星一闪一闪，我们坐在院子里听爷爷讲故事。\n')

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

CPP = ('#include <vector>\n\n// A comment that\n// spans lines\nint main() {\n'
       '    std::vector<int> v{1, 2, 3};\n    return static_cast<int>(v.size());\n}\n')

HTML_PAGE = ('<!DOCTYPE html><html><head><title>Styled</title>'
             '<link rel="stylesheet" href="css/site.css"></head>'
             '<body><h1 class="headline">Styled page</h1><p>Body text.</p>'
             '<img src="pics/b.png" alt="blue"></body></html>')
SITE_CSS = '.headline { color: rgb(200, 30, 40); border-bottom: 4px solid rgb(0, 128, 0); }\n'

# Each trick would set the page's title (or the frame's) to a text starting with "pwned".
EVIL_MARKDOWN = '\n'.join([
    '# Tricks',
    '',
    '<script>document.title = "pwned-script"</script>',
    '',
    '<img src="nothing.png" onerror="document.title = \'pwned-onerror\'">',
    '',
    'Inline <b onmouseover="document.title=\'pwned-inline\'">bold</b> tag.',
    '',
    '[plain js](javascript:document.title=\'pwned-link\')',
    '[upper js](JAVASCRIPT:document.title=\'pwned-upper\')',
    '[tabbed js](<java\tscript:document.title=\'pwned-tab\'>)',
    '[file url](file:///etc/passwd)',
    '[drive](C:\\pictures\\a.png)',
    '![svg data](data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9ImFsZXJ0KDEpIi8+)',
    '',
])
EVIL_HTML = ('<!DOCTYPE html><html><head><base href="javascript:parent.document.title=\'pwned-base\'//">'
             '<script>parent.document.title = "pwned-frame-script"; document.title = "pwned-own";</script>'
             '</head><body onload="parent.document.title=\'pwned-onload\'">'
             '<h1 id="top">Tricky page</h1>'
             '<a id="js" href="  JaVaScRiPt:parent.document.title=\'pwned-href\'">click me</a> '
             '<a id="tab" href="java&#9;script:parent.document.title=\'pwned-tab\'">and me</a>'
             '<img src="missing.png" onerror="parent.document.title=\'pwned-img\'">'
             '<iframe srcdoc="<script>parent.parent.document.title=\'pwned-nested\'</script>"></iframe>'
             '<form action="javascript:parent.document.title=\'pwned-form\'"><button id="send">Go</button></form>'
             '</body></html>')


def workspace_files():
    return {
        'notes.md': MARKDOWN,
        'pics/a.png': png(64, 48, (220, 40, 40)),
        'pics/b.png': png(48, 64, (40, 80, 220)),
        'pics/c.png': png(80, 40, (40, 180, 60)),
        'main.cpp': CPP,
        'server.log': big_log(),
        'chinese.txt': GBK_TEXT.encode('gbk'),
        'book.epub': epub([('Chapter One', ['The first chapter begins here.', 'It goes on.']),
                           ('Chapter Two', ['The second chapter follows.'])]),
        'report.docx': (OFFICE_DATA / 'writer.docx').read_bytes(),
        'paper.pdf': pdf('Hello from the PDF'),
        'page.html': HTML_PAGE,
        'css/site.css': SITE_CSS,
        'tricks.md': EVIL_MARKDOWN,
        'tricks.html': EVIL_HTML,
    }


# -- page helpers ----------------------------------------------------------------------------

# Takes the save and message dialogs of the page: the save dialog answers window.__previewSave
# (null cancels); every message is recorded in window.__previewMessages.
DIALOG_STAND_IN = r'''
if (window.__previewDialogs) return;
window.__previewDialogs = true;
window.__previewSave = null;
window.__previewMessages = [];
window.__previewSaveCalls = [];
window.addEventListener('lyrnox-ipc-call', (event) => {
  const detail = event.detail;
  if (typeof detail !== 'string') return;
  const [id, command, args] = detail.split('\n');
  let answer;
  if (command === 'plugin:dialog|save') {
    window.__previewSaveCalls.push(JSON.parse(args));
    answer = JSON.stringify(window.__previewSave);
  } else if (command === 'plugin:dialog|message') {
    window.__previewMessages.push(JSON.parse(args));
    answer = 'null';
  } else {
    return;
  }
  event.stopImmediatePropagation();
  setTimeout(() => document.dispatchEvent(
    new CustomEvent('lyrnox-ipc-answer', { detail: id + '\no' + answer })), 0);
}, true);
'''

ROW_NAMES = '[...document.querySelectorAll(".tree-row .tree-name")].map((e) => e.textContent)'


def row(app, name):
    for element in app.find_all('.tree-row'):
        if app.execute('return arguments[0].querySelector(".tree-name").textContent;',
                       element) == name:
            return element
    raise AssertionError(f'no row {name}')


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


def status(app):
    return app.execute('return [...document.querySelectorAll(".preview-statusbar span")]'
                       '.map((s) => s.textContent);')


def shots(app, view):
    """Screenshots of the current view in the light and dark themes."""
    paths = []
    for theme in ('light', 'dark'):
        choose(app, 'Theme:', theme)
        app.wait_for(f'document.querySelector(".preview-pane.theme-{theme}") !== null', 5)
        time.sleep(0.4)
        paths.append(app.screenshot(ARTIFACTS / f'preview-{view}-{theme}.png'))
    choose(app, 'Theme:', 'light')
    return paths


class PreviewTest(unittest.TestCase):
    app = None

    @classmethod
    def setUpClass(cls):
        cls.app = LyrnoxApp(workspace=workspace_files(), name='preview')
        cls.app.__enter__()
        cls.app.execute(DIALOG_STAND_IN)
        cls.app.wait_for(f'{ROW_NAMES}.includes("notes.md")', 15)

    @classmethod
    def tearDownClass(cls):
        if cls.app:
            cls.app.__exit__(None, None, None)

    def tearDown(self):
        # leave no viewer or menu open for the next test
        self.app.execute('window.dispatchEvent(new KeyboardEvent("keydown", {key: "Escape"}));')

    # -- views ----------------------------------------------------------------------------

    def test_markdown_renders_its_image_table_and_code_and_the_image_opens_in_the_viewer(self):
        app = self.app
        open_file(app, 'notes.md')
        app.wait_for('document.querySelector(".markdown-body img[alt=\'Red square\']")'
                     '?.src.startsWith("blob:")')
        app.wait_for('document.querySelector(".markdown-body img[alt=\'Red square\']").naturalWidth === 64')
        cells = app.execute('return [...document.querySelectorAll(".table-wrap td")]'
                            '.map((c) => [c.textContent, c.getAttribute("align")]);')
        self.assertEqual(cells, [['apples', 'left'], ['3', 'right'], ['pears', 'left'],
                                 ['12', 'right']])
        self.assertTrue(app.execute('return document.querySelector('
                                    '"pre code.hljs.language-cpp .hljs-keyword") !== null;'))
        self.assertEqual(status(app), ['notes.md', 'Encoding: Auto (UTF-8)', 'Ready'])
        shots(app, 'markdown')

        app.find('.markdown-body img').click()
        viewer = app.find('.markdown-image-viewer')
        self.assertEqual(viewer.attribute('aria-label'), 'Red square')
        zoom = 'document.querySelector(".markdown-image-viewer-zoom").textContent'
        self.assertEqual(app.execute(f'return {zoom};'), 'Fit')
        app.find('button[title="Zoom in"]').click()
        app.wait_for(f'{zoom} === "125%"', 5)
        self.assertEqual(app.execute('return document.querySelector(".markdown-image-viewer img")'
                                     '.style.width;'), '80px')
        shots(app, 'image-viewer')
        app.execute('window.dispatchEvent(new KeyboardEvent("keydown", {key: "Escape"}));')
        app.wait_for('document.querySelector(".markdown-image-viewer") === null', 5)

    def test_cpp_file_shows_numbered_highlighted_lines_and_wraps_on_request(self):
        app = self.app
        open_file(app, 'main.cpp')
        app.wait_for('document.querySelectorAll(".code-view .code-line").length === 8')
        numbers = app.execute('return [...document.querySelectorAll(".code-line .line-number")]'
                              '.map((n) => n.textContent);')
        self.assertEqual(numbers, [str(i) for i in range(1, 9)])
        # the comment spanning two lines is coloured on both
        self.assertEqual(app.execute('return [...document.querySelectorAll(".code-line")]'
                                     '.slice(2, 4).map((l) => l.querySelector(".hljs-comment") !== null);'),
                         [True, True])
        self.assertTrue(app.execute('return document.querySelector(".code-view code")'
                                    '.classList.contains("language-cpp");'))
        app.find('.wrap-toggle input').click()
        app.wait_for('document.querySelector(".markdown-body.code-document.code-wrap") !== null', 5)
        app.find('.wrap-toggle input').click()
        shots(app, 'code')

    def test_large_log_moves_through_its_parts(self):
        app = self.app
        open_file(app, 'server.log')
        part = 'document.querySelector(".text-segment-nav span")?.textContent'
        text = app.wait_for(f'{part}?.startsWith("1 / ") && {part}')
        total = int(text.split(' / ')[1])
        self.assertGreater(total, 2)
        self.assertTrue(app.execute('return document.querySelector(".markdown-body")'
                                    '.classList.contains("large-text-document");'))
        self.assertEqual(app.find('.search-control input').attribute('placeholder'), 'Find in part')
        first = app.execute('return document.querySelector(".plain-text-body").textContent.slice(0, 7);')
        self.assertEqual(first, '0000001')
        self.assertTrue(status(app)[1].startswith(f'Part: 1 / {total}'))
        self.assertTrue(status(app)[2].startswith('Range: 1 B - '))
        shots(app, 'large-text')

        buttons = '[...document.querySelectorAll(".text-segment-nav button")]'
        first_line = ('document.querySelector(".plain-text-body")?.textContent.trim()'
                      '.split("\\n")[0].slice(0, 7)')
        # a part ends at a line feed, so the next one starts there: its first line follows on
        app.execute(f'{buttons}.find((b) => b.textContent.trim() === "Next").click();')
        second = app.wait_for(f'{first_line} !== "0000001" && !{buttons}[0].disabled && {first_line}')
        self.assertGreater(int(second), 5000)
        self.assertFalse(status(app)[2].startswith('Range: 1 B - '))
        box = app.find('.text-segment-nav input')
        app.execute('arguments[0].value = "";', box)
        box.send_keys(str(total + 5))
        app.execute(f'{buttons}.find((b) => b.textContent.trim() === "Go").click();')
        app.wait_for(f'{part} === "{total} / {total}"')
        self.assertTrue(app.execute(f'return {buttons}.find((b) => b.textContent.trim() === "Next")'
                                    '.disabled;'))
        last = app.execute('return document.querySelector(".plain-text-body").textContent.trim()'
                           '.split("\\n").pop().slice(0, 7);')
        self.assertEqual(last, '0070000')
        app.execute(f'{buttons}.find((b) => b.textContent.trim() === "First").click();')
        app.wait_for(f'{part} === "1 / {total}"')

    def test_a_selection_and_find_cross_the_blocks_of_a_large_part(self):
        app = self.app
        open_file(app, 'server.log')
        app.wait_for('document.querySelectorAll(".plain-text-body .text-block").length > 10', 20)
        app.execute('document.querySelector(".preview-scroll").scrollTop = 0;')
        # from the middle of the first block's last line to the middle of the second's first
        selected = app.execute(
            'const blocks = document.querySelectorAll(".plain-text-body .text-block");'
            'const [a, b] = [blocks[0].firstChild, blocks[1].firstChild];'
            'const range = document.createRange();'
            'range.setStart(a, a.data.lastIndexOf("request 100 ")); range.setEnd(b, b.data.indexOf(" in "));'
            'const selection = window.getSelection(); selection.removeAllRanges(); selection.addRange(range);'
            'return selection.toString();')
        self.assertEqual(selected, 'request 100 in 3 ms\n0000101 2026-12-17T05:00:00Z worker[3] INFO processed '
                                   'request 101')
        context = app.workspace / '.lyrnox' / 'codex-context.md'
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not (context.exists() and selected in context.read_text()):
            time.sleep(0.2)
        self.assertIn(selected, context.read_text())

        # Find goes from a match at the end of one block to the next at the start of the next,
        # then to a block far below that has not been laid out yet, and centres each
        app.execute('window.getSelection().removeAllRanges();'
                    'document.querySelector(".preview-scroll").scrollTop = 0;')
        box = app.find('.search-control input')
        block_of_match = ('[...document.querySelectorAll(".plain-text-body .text-block")].indexOf('
                          'window.getSelection().anchorNode.parentElement)')
        centred = ('(() => { const r = window.getSelection().getRangeAt(0).getBoundingClientRect();'
                   'const s = document.querySelector(".preview-scroll").getBoundingClientRect();'
                   'return Math.abs((r.top + r.height / 2) - (s.top + s.height / 2)) < 30; })()')
        for query, line, block in [('request 100 in', '0000100', 0), ('processed request 101 ', '0000101', 1),
                                   ('request 5000 in', '0005000', 49)]:
            app.execute('arguments[0].value = "";', box)
            box.send_keys(query)
            box.send_keys('\ue007')  # Enter
            app.wait_for(f'window.getSelection().toString() === "{query.strip()}"', 5)
            self.assertEqual(app.execute(f'return {block_of_match};'), block)
            self.assertEqual(app.execute('const n = window.getSelection().anchorNode;'
                                         'const at = window.getSelection().anchorOffset;'
                                         'return n.data.slice(n.data.lastIndexOf("\\n", at) + 1).slice(0, 7);'),
                             line)
            app.wait_for(centred, 5, f'the match of {query} to be centred')
        app.execute('arguments[0].value = "";arguments[0].dispatchEvent(new Event("input"));', box)

    def test_gbk_text_is_detected_and_switching_the_encoding_reloads(self):
        app = self.app
        choose(app, 'Theme:', 'light')
        open_file(app, 'chinese.txt')
        app.wait_for('document.querySelector(".ebook-document")?.textContent.includes("春天来了")')
        self.assertIn('Encoding: Auto (GBK)', status(app))
        paragraphs = app.execute('return [...document.querySelectorAll(".ebook-document p")]'
                                 '.map((p) => p.textContent);')
        self.assertEqual(paragraphs[0], '第一章 春天')
        shots(app, 'gbk-text')
        choose(app, 'Encoding:', 'utf-8')
        app.wait_for('document.querySelector(".ebook-document")?.textContent.includes("\\ufffd")')
        self.assertFalse(app.execute('return document.querySelector(".ebook-document")'
                                     '.textContent.includes("春天来了");'))
        self.assertTrue(any(item.startswith('Encoding: UTF-8') for item in status(app)))
        choose(app, 'Encoding:', 'gbk')
        app.wait_for('document.querySelector(".ebook-document")?.textContent.includes("春天来了")')
        self.assertIn('Encoding: GBK', status(app))
        choose(app, 'Encoding:', 'auto')
        app.wait_for('document.querySelector(".preview-statusbar")?.textContent.includes("Auto (GBK)")')

    def test_epub_shows_its_chapters_as_paragraphs(self):
        app = self.app
        open_file(app, 'book.epub')
        app.wait_for('document.querySelector(".ebook-document")?.textContent.includes("second chapter")')
        paragraphs = app.execute('return [...document.querySelectorAll(".ebook-document p")]'
                                 '.map((p) => p.textContent);')
        self.assertIn('Chapter One', ' '.join(paragraphs))
        self.assertTrue(any('The first chapter begins here.' in p for p in paragraphs))
        self.assertGreater(len(paragraphs), 2)
        shots(app, 'epub')

    def test_docx_shows_its_headings_and_tables(self):
        app = self.app
        open_file(app, 'report.docx')
        app.wait_for('document.querySelector(".office-document table") !== null')
        headings = app.execute('return [...document.querySelectorAll(".office-document h1, '
                               '.office-document h2, .office-document h3")].map((h) => h.textContent.trim());')
        self.assertEqual(headings[:3], ['Heading One', 'Heading Two', 'Heading Three'])
        self.assertEqual(status(app), ['report.docx', 'Read-only preview'])
        shots(app, 'docx')

    def test_image_folder_steps_with_the_arrow_keys(self):
        app = self.app
        open_file(app, 'pics/a.png')
        position = 'document.querySelector(".image-nav span")?.textContent'
        app.wait_for(f'{position} === "1 / 3"')
        app.wait_for('document.querySelector(".image-preview img")?.naturalWidth === 64')
        app.wait_for('document.querySelector(".preview-statusbar")?.textContent.includes("64 x 48px")')
        self.assertEqual(status(app)[2:], ['File: ' + self.size_text('pics/a.png'), 'Total: 3',
                                           'Position: 1 / 3'])
        shots(app, 'image')
        app.find('.preview-scroll').click()
        app.press_keys('\ue014')  # ArrowRight
        app.wait_for(f'{position} === "2 / 3"')
        app.wait_for('document.querySelector(".image-preview img")?.naturalWidth === 48')
        app.press_keys('\ue012')  # ArrowLeft
        app.wait_for(f'{position} === "1 / 3"')
        app.press_keys('\ue012')
        app.wait_for(f'{position} === "3 / 3"')
        # Ctrl held: nothing
        app.press_keys('\ue009', '\ue014')
        time.sleep(0.5)
        self.assertEqual(app.execute(f'return {position};'), '3 / 3')
        app.press_keys('\ue00f')  # PageDown
        app.wait_for(f'{position} === "1 / 3"')

    def size_text(self, relative):
        size = (self.app.workspace / relative).stat().st_size
        return f'{size} B' if size < 1024 else f'{size / 1024:.2f} KB'

    def test_pdf_shows_in_the_frame(self):
        app = self.app
        open_file(app, 'paper.pdf')
        frame = app.find('iframe.pdf-preview')
        self.assertTrue(frame.attribute('src').startswith('blob:'))
        self.assertEqual(frame.attribute('title'), 'paper.pdf')
        self.assertFalse(app.execute('return document.querySelector(".preview-statusbar") !== null;'))
        time.sleep(4)  # the built-in viewer takes a moment to draw the page
        shots(app, 'pdf')

    def test_html_page_renders_with_its_local_style_sheet_and_image(self):
        app = self.app
        open_file(app, 'page.html')
        frame_doc = 'document.querySelector("iframe.html-preview")?.contentDocument'
        app.wait_for(f'{frame_doc}?.querySelector(".headline") != null')
        colour = app.execute(f'const d = {frame_doc}; return d.defaultView.getComputedStyle('
                             'd.querySelector(".headline")).color;')
        self.assertEqual(colour, 'rgb(200, 30, 40)')
        app.wait_for(f'{frame_doc}.querySelector("img")?.naturalWidth === 48')
        self.assertTrue(app.execute(f'return {frame_doc}.querySelector("img").src.startsWith("data:image/png;base64,");'))
        self.assertEqual(app.find('iframe.html-preview').attribute('sandbox'), 'allow-same-origin')
        shots(app, 'html')
        choose(app, 'View:', 'source')
        app.wait_for('document.querySelectorAll(".source-line").length === 1')
        self.assertIn('<link rel="stylesheet"', app.find('.source-line-content').text)
        shots(app, 'html-source')
        choose(app, 'View:', 'rendered')
        app.wait_for(f'{frame_doc}?.querySelector(".headline") != null')

    # -- commands -------------------------------------------------------------------------

    def test_find_selects_and_centres_a_match(self):
        app = self.app
        open_file(app, 'notes.md')
        app.wait_for('document.querySelector(".markdown-body h1")?.textContent === "Field notes"')
        app.execute('document.querySelector(".preview-scroll").scrollTop = 0;')
        box = app.find('.search-control input')
        app.execute('arguments[0].value = "";', box)
        box.send_keys(FIND_TARGET.upper())
        box.send_keys('\ue007')  # Enter
        app.wait_for(f'window.getSelection().toString().toLowerCase() === "{FIND_TARGET}"', 5)
        offset = app.wait_for(
            '(() => { const r = window.getSelection().getRangeAt(0).getBoundingClientRect();'
            'const s = document.querySelector(".preview-scroll").getBoundingClientRect();'
            'const d = Math.abs((r.top + r.height / 2) - (s.top + s.height / 2));'
            'return d < 30 ? String(d) : false; })()', 5, 'the match to be centred')
        self.assertLess(float(offset), 30)
        # the match counts as the reader's selection for the agent context
        context = app.workspace / '.lyrnox' / 'codex-context.md'
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if context.exists() and FIND_TARGET.upper() not in context.read_text() and \
                    FIND_TARGET in context.read_text():
                break
            time.sleep(0.2)
        self.assertIn(FIND_TARGET, context.read_text())
        app.execute('arguments[0].value = "";arguments[0].dispatchEvent(new Event("input"));', box)

    def test_export_word_writes_the_rendered_document(self):
        app = self.app
        open_file(app, 'notes.md')
        app.wait_for('document.querySelector(".markdown-body .table-wrap") !== null')
        target = app.workspace / 'exports' / 'notes-out'
        target.parent.mkdir(exist_ok=True)
        app.execute('window.__previewSave = arguments[0]; window.__previewMessages = [];',
                    str(target))
        app.find('.export-menu-trigger').click()
        menu = app.find('.export-menu-dropdown')
        self.assertTrue(app.execute('return arguments[0].parentElement === document.body;', menu))
        time.sleep(0.3)  # let the menu be painted
        shots_menu = app.screenshot(ARTIFACTS / 'preview-export-menu-light.png')
        self.assertTrue(shots_menu.exists())
        app.execute('[...document.querySelectorAll(".export-menu-item")]'
                    '.find((b) => b.textContent === "Export Word").click();')
        app.wait_for('window.__previewMessages.length === 1', 10)
        self.assertEqual(app.execute('return window.__previewMessages[0];'),
                         {'message': 'Word file exported.', 'title': 'Lyrnox 0.5', 'kind': 'info'})
        self.assertEqual(app.execute('return window.__previewSaveCalls.at(-1);'),
                         {'options': {'title': 'Export Word', 'defaultPath': 'notes.doc',
                                      'filters': [{'name': 'Word Document', 'extensions': ['doc']}]}})
        written = Path(str(target) + '.doc').read_text(encoding='utf-8')
        lines = written.split('\n')
        self.assertEqual(lines[0], '<!DOCTYPE html>')
        self.assertEqual(lines[4], '  <title>notes</title>')
        self.assertEqual(lines[17:19], ['</head>', '<body><h1>Field notes</h1>'])
        self.assertIn('<div class="table-wrap"><table>', written)
        self.assertIn('<code class="hljs language-cpp">', written)
        self.assertTrue(written.endswith('</body>\n</html>'))
        self.assertEqual(lines[-1], '</html>')
        self.assertIsNone(app.execute('return document.querySelector(".export-menu-dropdown");'))

    # -- security -------------------------------------------------------------------------

    def assert_title_untouched(self):
        title = self.app.title()
        self.assertFalse(title.startswith('pwned'), title)
        self.assertEqual(title, 'Lyrnox')

    def test_markdown_tricks_run_no_script(self):
        app = self.app
        open_file(app, 'tricks.md')
        app.wait_for('document.querySelector(".markdown-body h1")?.textContent === "Tricks"')
        body = app.execute('return document.querySelector(".markdown-body").textContent;')
        self.assertIn('<script>document.title = "pwned-script"</script>', body)
        self.assertIn('<b onmouseover=', body)
        html = app.execute('return document.querySelector(".markdown-body").innerHTML;')
        self.assertNotIn('<script', html)
        self.assertEqual(app.execute('return document.querySelectorAll(".markdown-body a").length;'), 0)
        self.assertEqual(app.execute('return document.querySelectorAll(".markdown-body img").length;'), 0)
        for name in ('plain js', 'upper js', 'tabbed js', 'file url'):
            self.assertIn(name, body)
        # click where the links would be
        for element in app.find_all('.markdown-body p'):
            element.click()
        time.sleep(0.5)
        self.assert_title_untouched()
        self.assertTrue(app.execute('return location.href.startsWith("lyrnox://localhost/");'))

    def test_html_tricks_run_no_script_in_the_frame(self):
        app = self.app
        open_file(app, 'tricks.html')
        frame_doc = 'document.querySelector("iframe.html-preview")?.contentDocument'
        app.wait_for(f'{frame_doc}?.querySelector("#top") != null')
        facts = app.execute(f'const d = {frame_doc}; return {{'
                            'scripts: d.querySelectorAll("script").length,'
                            'bases: d.querySelectorAll("base").length,'
                            'handlers: [...d.querySelectorAll("*")].flatMap((e) => [...e.attributes])'
                            '.filter((a) => a.name.startsWith("on")).length,'
                            'js: d.querySelector("#js").hasAttribute("href"),'
                            'tab: d.querySelector("#tab").hasAttribute("href"),'
                            'img: d.querySelectorAll("img").length,'
                            'title: d.title};')
        self.assertEqual(facts, {'scripts': 0, 'bases': 0, 'handlers': 0, 'js': False,
                                 'tab': False, 'img': 0, 'title': ''})
        app.execute(f'const d = {frame_doc}; d.querySelector("#js").click();'
                    'd.querySelector("#tab").click(); d.querySelector("#send").click();')
        time.sleep(1.0)
        self.assert_title_untouched()
        self.assertTrue(app.execute('return location.href.startsWith("lyrnox://localhost/");'))

    def test_office_html_in_the_page_runs_no_script(self):
        # What the Office converter gives is inserted as HTML; the page's policy must keep any
        # script in it from running, whatever reaches the view.
        app = self.app
        open_file(app, 'report.docx')
        app.wait_for('document.querySelector(".office-document table") !== null')
        app.execute('const view = document.querySelector(".office-document");'
                    'view.insertAdjacentHTML("beforeend", "<img src=\\"x.png\\" '
                    'onerror=\\"document.title=\'pwned-office\'\\"><script>document.title=\'pwned-office-script\'</script>'
                    '<a id=\\"office-js\\" href=\\"javascript:document.title=\'pwned-office-link\'\\">x</a>");')
        app.execute('document.getElementById("office-js").click();')
        time.sleep(1.0)
        self.assert_title_untouched()


if __name__ == '__main__':
    unittest.main()
