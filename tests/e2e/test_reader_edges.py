"""The reader at its edges in the real window: links inside an HTML page, what a page or a
Markdown document may pull in from the disk, a Markdown image that cannot be read, the explorer's
context menu at the window's corner, the narrowest window (800 px) in each theme, and a stored
explorer width outside the range the edge allows. Screenshots of the narrow window go to the
artifacts folder (edges-narrow-<view>-<theme>.png)."""

import time
import unittest

from lyrnox_e2e import LyrnoxApp
from preview_fixture import (ARTIFACTS, FRAME_DOC, WindowTest, big_log, choose, open_file, png,
                             use_theme, wait_ready)


REFERENCES_PAGE = ('<!DOCTYPE html><html><head>'
                   '<link rel="stylesheet" href="../outside.css">'
                   '<link rel="stylesheet" href="css/inside.css"></head><body>'
                   '<h1 class="mark">References</h1>'
                   '<img id="beside" src="pics/dot.png" alt="beside">'
                   '<img id="up" src="../pics/dot.png" alt="up and back">'
                   '<img id="secret" src="../secret.txt" alt="secret">'
                   '<img id="system" src="/etc/passwd" alt="system">'
                   '<img id="outside-picture" src="../outside.png" alt="outside picture">'
                   '</body></html>')

LINKS_PAGE = ('<!DOCTYPE html><html><body><h1 id="top">Links</h1>'
              '<p><a id="away" href="other.html">another page</a> '
              '<a id="jump" href="#far">further down</a></p>'
              '<div style="height: 3000px"></div><h2 id="far">Far down</h2></body></html>')


def files():
    return {
        'docs/refs.html': REFERENCES_PAGE,
        'docs/pics/dot.png': png(20, 10, (30, 160, 90)),
        'docs/css/inside.css': 'h1 { border-bottom: 4px solid rgb(0, 128, 0); }\n',
        'pics/dot.png': png(20, 10, (30, 160, 90)),
        'links.html': LINKS_PAGE,
        'other.html': '<html><body><p id="other">The other page</p></body></html>',
        'broken.md': '# Broken\n\nBefore.\n\n![a missing picture](nowhere/missing.png)\n\nAfter.\n',
        'server.log': big_log(),
        'notes.md': '# Notes\n\n' + '\n\n'.join(f'Paragraph {i}.' for i in range(40)),
    }


class ReaderEdgesTest(WindowTest):
    name = 'edges'
    first_row = 'links.html'
    files = staticmethod(files)

    @classmethod
    def prepare(cls, app):
        outside = app.workspace.parent
        (outside / 'secret.txt').write_text('top secret\n', encoding='utf-8')
        (outside / 'outside.css').write_text('.mark { color: rgb(1, 2, 3); }\n', encoding='utf-8')
        (outside / 'outside.png').write_bytes(png(8, 8, (0, 0, 0)))

    def tearDown(self):
        self.app.execute('document.dispatchEvent(new KeyboardEvent("keydown", {key: "Escape"}));')

    def test_a_page_shows_what_lies_beside_it_and_nothing_else(self):
        app = self.app
        open_file(app, 'docs/refs.html')
        app.wait_for(f'{FRAME_DOC}?.querySelector(".mark") != null')
        app.wait_for(f'{FRAME_DOC}.querySelector("#beside")?.naturalWidth === 20')
        facts = app.execute(f'const d = {FRAME_DOC}; return {{'
                            'images: [...d.querySelectorAll("img")].map((i) => i.id),'
                            'inlined: [...d.querySelectorAll("img")].every((i) => i.src.startsWith("data:image/png;base64,")),'
                            'links: d.querySelectorAll("link").length,'
                            'styles: [...d.querySelectorAll("style")].map((s) => s.textContent.trim()),'
                            'colour: d.defaultView.getComputedStyle(d.querySelector(".mark")).color,'
                            'border: d.defaultView.getComputedStyle(d.querySelector(".mark")).borderBottomColor,'
                            'text: d.body.textContent};')
        self.assertEqual(facts['images'], ['beside', 'up'])
        self.assertTrue(facts['inlined'])
        self.assertEqual(facts['links'], 0)
        self.assertEqual(facts['styles'], ['h1 { border-bottom: 4px solid rgb(0, 128, 0); }'])
        self.assertNotEqual(facts['colour'], 'rgb(1, 2, 3)')
        self.assertEqual(facts['border'], 'rgb(0, 128, 0)')
        self.assertNotIn('top secret', facts['text'])

    def test_links_in_a_page_keep_the_frame_on_the_page(self):
        app = self.app
        open_file(app, 'links.html')
        app.wait_for(f'{FRAME_DOC}?.querySelector("#away") != null')
        app.execute(f'{FRAME_DOC}.querySelector("#away").click();')
        time.sleep(1.0)
        self.assertEqual(app.execute(f'const d = {FRAME_DOC}; return [d.location.href, '
                                     'd.querySelector("#top")?.textContent];'),
                         ['about:srcdoc', 'Links'])
        app.execute(f'{FRAME_DOC}.querySelector("#jump").click();')
        app.wait_for(f'{FRAME_DOC}.scrollingElement.scrollTop > 1000', 5)
        # the same document, scrolled to its fragment
        self.assertEqual(app.execute(f'const d = {FRAME_DOC}; return [d.location.href, '
                                     'd.querySelector("#top")?.textContent];'),
                         ['about:srcdoc#far', 'Links'])

    def test_a_missing_markdown_image_is_an_empty_box(self):
        app = self.app
        open_file(app, 'broken.md')
        app.wait_for('document.querySelector(".markdown-body img.markdown-image-error") != null')
        app.wait_for('document.querySelector(".markdown-image-error").complete')
        box = app.execute('const i = document.querySelector(".markdown-image-error");'
                          'const r = i.getBoundingClientRect(); const s = getComputedStyle(i);'
                          'return {width: r.width, height: r.height, loaded: i.naturalWidth > 0,'
                          'src: i.getAttribute("src"), border: s.borderTopWidth, title: i.title};')
        self.assertGreaterEqual(box['width'], 120)
        self.assertGreaterEqual(box['height'], 48)
        self.assertTrue(box['loaded'], box)
        self.assertTrue(box['src'].startswith('data:image/svg+xml'), box)
        self.assertEqual(box['border'], '1px')
        self.assertTrue(box['title'].startswith('Failed to load image: '), box)
        app.screenshot(ARTIFACTS / 'edges-missing-image.png')

    def test_the_context_menu_sits_four_pixels_inside_the_corner(self):
        app = self.app
        for name, height in (('links.html', 202), ('docs', 162)):
            app.execute('const row = [...document.querySelectorAll(".tree-row")].find((r) =>'
                        ' r.querySelector(".tree-name").textContent === arguments[0]);'
                        'row.dispatchEvent(new MouseEvent("contextmenu", {bubbles: true,'
                        ' cancelable: true, clientX: innerWidth - 2, clientY: innerHeight - 2}));',
                        name)
            app.wait_for('document.querySelector(".context-menu") != null', 5)
            rect = app.execute('const r = document.querySelector(".context-menu").getBoundingClientRect();'
                               'return [innerWidth - r.right, innerHeight - r.bottom, r.height];')
            self.assertEqual(rect, [4, 4, height], name)
            app.screenshot(ARTIFACTS / f'edges-context-menu-{height}.png')
            app.execute('document.dispatchEvent(new KeyboardEvent("keydown", {key: "Escape"}));')
            app.wait_for('document.querySelector(".context-menu") == null', 5)

    def test_a_short_name_takes_no_more_of_the_status_bar_than_its_text(self):
        app = self.app
        open_file(app, 'server.log')
        wait_ready(app)
        time.sleep(0.3)
        cut = app.execute(
            'return [...document.querySelectorAll(".preview-statusbar span")].filter((s) => {'
            ' const r = document.createRange(); r.selectNodeContents(s);'
            ' return r.getBoundingClientRect().width > s.getBoundingClientRect().width + 0.5; })'
            '.map((s) => s.textContent);')
        self.assertEqual(cut, [])

    def test_the_narrowest_window_keeps_the_name_and_the_toolbar_rows_in_place(self):
        app = self.app
        app.set_window_rect(800, 700)
        try:
            app.wait_for('innerWidth <= 800', 5)
            open_file(app, 'server.log')
            app.wait_for('document.querySelector(".text-segment-nav") != null', 20)
            wait_ready(app)
            for theme in ('sepia', 'dark', 'light'):
                use_theme(app, theme, settle=0.3)
                bar = app.execute(
                    'const bar = document.querySelector(".preview-statusbar");'
                    'const spans = [...bar.querySelectorAll("span")];'
                    'return {bar: bar.clientWidth, name: spans[0].getBoundingClientRect().width,'
                    'whole: spans.filter((s) => { const r = document.createRange();'
                    ' r.selectNodeContents(s); return r.getBoundingClientRect().width'
                    ' <= s.getBoundingClientRect().width + 0.5; })'
                    '.map((s) => s.textContent.split(":")[0])};')
                self.assertGreaterEqual(bar['name'], min(bar['bar'] * 0.25, 120) - 1, bar)
                for item in ('Part', 'Encoding', 'Ready'):
                    self.assertIn(item, bar['whole'], bar)
                rows = app.execute(
                    'const t = document.querySelector(".preview-toolbar"); t.scrollTop = 0;'
                    'const a = t.querySelector(".toolbar-actions");'
                    'return [a.getBoundingClientRect().top - t.getBoundingClientRect().top,'
                    ' t.scrollHeight > t.clientHeight];')
                self.assertGreaterEqual(rows[0], 8, rows)
                app.screenshot(ARTIFACTS / f'edges-narrow-log-{theme}.png')
            # a wide explorer leaves the toolbar more rows than it shows: they scroll from the top
            app.execute('const grip = document.querySelector(".sidebar-resizer");'
                        'grip.dispatchEvent(new PointerEvent("pointerdown", {pointerId: 7,'
                        ' clientX: 560, bubbles: true, cancelable: true}));'
                        'document.dispatchEvent(new PointerEvent("pointerup", {pointerId: 7,'
                        ' clientX: 560, bubbles: true}));')
            app.wait_for('document.querySelector(".sidebar").getBoundingClientRect().width === 520', 5)
            rows = app.execute(
                'const t = document.querySelector(".preview-toolbar"); t.scrollTop = 0;'
                'const a = t.querySelector(".toolbar-actions");'
                'return [a.getBoundingClientRect().top - t.getBoundingClientRect().top,'
                ' t.scrollHeight > t.clientHeight];')
            self.assertEqual(rows, [8, True])
            app.screenshot(ARTIFACTS / 'edges-narrow-wide-explorer.png')
            app.execute('const grip = document.querySelector(".sidebar-resizer");'
                        'grip.dispatchEvent(new PointerEvent("pointerdown", {pointerId: 7,'
                        ' clientX: 240, bubbles: true, cancelable: true}));'
                        'document.dispatchEvent(new PointerEvent("pointerup", {pointerId: 7,'
                        ' clientX: 240, bubbles: true}));')
            open_file(app, 'notes.md')
            app.wait_for('document.querySelector(".markdown-body h1")?.textContent === "Notes"')
            for theme in ('sepia', 'dark', 'light'):
                use_theme(app, theme, settle=0.3)
                app.screenshot(ARTIFACTS / f'edges-narrow-markdown-{theme}.png')
        finally:
            choose(app, 'Theme:', 'light')
            app.set_window_rect(1100, 700)


class StoredExplorerWidthTest(unittest.TestCase):
    def test_a_stored_width_below_the_range_is_clamped(self):
        with LyrnoxApp(state={'sidebar_width': 100}, name='edges-width') as app:
            app.wait_for('document.querySelector(".sidebar") != null')
            self.assertEqual(app.execute('return document.querySelector(".sidebar")'
                                         '.getBoundingClientRect().width;'), 200)


if __name__ == '__main__':
    unittest.main()
