"""The reading pane's commands in the real window: Find, and Export Word.

Export Word answers its save dialog through a stand-in: the page's carrier (handed to the harness
by the test build of the window) answers the "plugin:dialog|save" and "plugin:dialog|message"
calls itself, so no GTK dialog opens under Xvfb."""

import time
import unittest
from pathlib import Path

from preview_fixture import ARTIFACTS, FIND_TARGET, MARKDOWN, WindowTest, open_file, png

# Takes the save and message dialogs of the page: the save dialog answers window.__previewSave
# (null cancels); every message is recorded in window.__previewMessages.
DIALOG_STAND_IN = r'''
if (window.__previewDialogs) return;
window.__previewDialogs = true;
window.__previewSave = null;
window.__previewMessages = [];
window.__previewSaveCalls = [];
// The arguments as they would travel, JSON text read back.
const sent = (args) => JSON.parse(JSON.stringify(args));
const carrier = window.__lyrnoxTestCarrier;
const invoke = carrier.invoke;
carrier.invoke = (command, args) => {
  if (command === 'plugin:dialog|save') {
    window.__previewSaveCalls.push(sent(args));
    return Promise.resolve(sent(window.__previewSave));
  }
  if (command === 'plugin:dialog|message') {
    window.__previewMessages.push(sent(args));
    return Promise.resolve(null);
  }
  return invoke(command, args);
};
'''


class PreviewCommandsTest(WindowTest):
    name = 'preview-commands'
    first_row = 'notes.md'

    @staticmethod
    def files():
        return {'notes.md': MARKDOWN, 'pics/a.png': png(64, 48, (220, 40, 40))}

    @classmethod
    def prepare(cls, app):
        app.execute(DIALOG_STAND_IN)

    def tearDown(self):
        self.escape()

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


if __name__ == '__main__':
    unittest.main()
