"""Documents that try to run script in the reading pane: Markdown, an HTML page in its frame,
and Office HTML inserted into the page. Whatever they try, the window's title stays as it is."""

import time
import unittest

from preview_fixture import FRAME_DOC, OFFICE_DATA, WindowTest, open_file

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


class PreviewSafetyTest(WindowTest):
    name = 'preview-safety'
    first_row = 'tricks.md'

    @staticmethod
    def files():
        return {
            'tricks.md': EVIL_MARKDOWN,
            'tricks.html': EVIL_HTML,
            'report.docx': (OFFICE_DATA / 'writer.docx').read_bytes(),
        }

    def tearDown(self):
        self.escape()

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
        app.wait_for(f'{FRAME_DOC}?.querySelector("#top") != null')
        facts = app.execute(f'const d = {FRAME_DOC}; return {{'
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
        app.execute(f'const d = {FRAME_DOC}; d.querySelector("#js").click();'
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
