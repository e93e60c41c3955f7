"""The reading pane in the real window: every document view opened from the explorer, the
Markdown image viewer, the part navigation of a large file, encodings and image stepping with the
keys. Screenshots of each view in the light and dark themes go to the artifacts folder
(preview-<view>-<theme>.png)."""

import time
import unittest

from preview_fixture import (FRAME_DOC, MARKDOWN, OFFICE_DATA, WindowTest, big_log, choose, epub,
                             open_file, pdf, png, shots, status)

GBK_TEXT = ('第一章 春天\n\n春天来了，山上的花都开了。小河里的水哗哗地流着，孩子们在田野里奔跑，'
            '笑声传得很远。\n\n第二章 夏天\n\n夏天的夜晚，星星一闪一闪，我们坐在院子里听爷爷讲故事。\n')

CPP = ('#include <vector>\n\n// A comment that\n// spans lines\nint main() {\n'
       '    std::vector<int> v{1, 2, 3};\n    return static_cast<int>(v.size());\n}\n')

HTML_PAGE = ('<!DOCTYPE html><html><head><title>Styled</title>'
             '<link rel="stylesheet" href="css/site.css"></head>'
             '<body><h1 class="headline">Styled page</h1><p>Body text.</p>'
             '<img src="pics/b.png" alt="blue"></body></html>')
SITE_CSS = '.headline { color: rgb(200, 30, 40); border-bottom: 4px solid rgb(0, 128, 0); }\n'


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
    }


class PreviewTest(WindowTest):
    name = 'preview'
    first_row = 'notes.md'
    files = staticmethod(workspace_files)

    def tearDown(self):
        self.escape()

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
        app.wait_for(f'{FRAME_DOC}?.querySelector(".headline") != null')
        colour = app.execute(f'const d = {FRAME_DOC}; return d.defaultView.getComputedStyle('
                             'd.querySelector(".headline")).color;')
        self.assertEqual(colour, 'rgb(200, 30, 40)')
        app.wait_for(f'{FRAME_DOC}.querySelector("img")?.naturalWidth === 48')
        self.assertTrue(app.execute(f'return {FRAME_DOC}.querySelector("img").src.startsWith("data:image/png;base64,");'))
        self.assertEqual(app.find('iframe.html-preview').attribute('sandbox'), 'allow-same-origin')
        shots(app, 'html')
        choose(app, 'View:', 'source')
        app.wait_for('document.querySelectorAll(".source-line").length === 1')
        self.assertIn('<link rel="stylesheet"', app.find('.source-line-content').text)
        shots(app, 'html-source')
        choose(app, 'View:', 'rendered')
        app.wait_for(f'{FRAME_DOC}?.querySelector(".headline") != null')


if __name__ == '__main__':
    unittest.main()
