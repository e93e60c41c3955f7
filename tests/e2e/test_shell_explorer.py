"""The interface shell and the explorer tree in the real window: listing, expanding, filtering,
opening a file, saving and restoring the settings, the terminal shortcut, the agent context
file, drops onto the window, and a screenshot per reading theme."""

import json
import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

from lyrnox_e2e import LyrnoxApp
from preview_fixture import ROW_NAMES, row

WORKSPACE = {
    'notes.md': '# Notes\n\nHello from the end-to-end test.\n\n```ts\nconst answer = 42\n```\n',
    'zeta.txt': 'last file\n',
    'archive.zip': b'PK\x05\x06' + b'\0' * 18,
    'docs/guide.md': '# Guide\n',
    'docs/deep/inner.txt': 'inner\n',
    'src/main.ts': 'export const one = 1\n',
}

def wait_rows(app, expected, timeout=10):
    return app.wait_for(f'JSON.stringify({ROW_NAMES}) === '
                        f'{json.dumps(json.dumps(expected, separators=(",", ":")))}', timeout,
                        f'rows {expected}')


def read_state(app):
    return json.loads(app.state_file.read_text(encoding='utf-8'))


def wait_file(path, predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            text = Path(path).read_text(encoding='utf-8')
            if predicate(text):
                return text
        except (OSError, ValueError):
            pass
        time.sleep(0.1)
    raise AssertionError(f'{path} did not become as expected')


def drop(app, paths, x, y=200):
    """Delivers a drop onto the window through the framework's drag-and-drop event."""
    app.invoke('plugin:event|emit', {'event': 'lyrnox://drag-drop',
                                     'payload': {'paths': paths, 'position': {'x': x, 'y': y}}})


class ShellExplorerTest(unittest.TestCase):
    def test_explorer_lists_expands_filters_and_opens_a_file(self):
        with LyrnoxApp(workspace=WORKSPACE, name='shell-explorer') as app:
            wait_rows(app, ['docs', 'src', 'archive.zip', 'notes.md', 'zeta.txt'])
            self.assertIn('disabled', row(app, 'archive.zip').attribute('class'))
            self.assertNotIn('disabled', row(app, 'notes.md').attribute('class'))
            self.assertEqual(app.find('.file-count').text, '5 visible / 5 loaded')

            # a folder is listed at its first expansion only
            row(app, 'docs').click()
            wait_rows(app, ['docs', 'deep', 'guide.md', 'src', 'archive.zip', 'notes.md', 'zeta.txt'])
            (app.workspace / 'docs' / 'added.md').write_text('late\n', encoding='utf-8')
            row(app, 'docs').click()
            wait_rows(app, ['docs', 'src', 'archive.zip', 'notes.md', 'zeta.txt'])
            row(app, 'docs').click()
            wait_rows(app, ['docs', 'deep', 'guide.md', 'src', 'archive.zip', 'notes.md', 'zeta.txt'])
            row(app, 'docs').click()

            # the filter searches loaded listings, collapsed folders included
            app.find('.file-filter').send_keys('GUIDE')
            wait_rows(app, ['docs', 'guide.md'])
            self.assertEqual(app.find('.file-count').text, '2 visible / 7 loaded')
            app.find('.file-filter').send_keys('-none')
            app.wait_for('document.querySelector(".tree-empty")?.textContent === '
                         '"No matching loaded items"')
            app.execute('const f = document.querySelector(".file-filter"); f.value = "";'
                        'f.dispatchEvent(new Event("input"));')
            wait_rows(app, ['docs', 'src', 'archive.zip', 'notes.md', 'zeta.txt'])

            # selecting a Markdown file loads it into the preview
            row(app, 'notes.md').click()
            app.wait_for('document.querySelector(".preview-scroll")?.textContent'
                         '.includes("Hello from the end-to-end test.")')
            self.assertIn('active', row(app, 'notes.md').attribute('class'))
            notes = str(app.workspace / 'notes.md')
            state = wait_file(app.state_file, lambda t: json.loads(t)['selected_file'] == notes)
            self.assertEqual(json.loads(state)['current_dir'], str(app.workspace))

            # the agent context follows the reader
            context = app.workspace / '.lyrnox' / 'codex-context.md'
            text = wait_file(context, lambda t: f'File: {notes}\n' in t)
            self.assertTrue(text.startswith('# Lyrnox Context\n\n'))
            self.assertIn('Selection: none\nView: rendered\nUpdated: ', text)

            # Ctrl+Backquote shows and hides the terminal panel and saves
            app.press_keys('\ue009', '`')
            app.wait_for('document.querySelector(".terminal-panel.expanded") !== null')
            app.press_keys('\ue009', '`')
            app.wait_for('document.querySelector(".terminal-panel.expanded") === null')

            # a setting change writes state.json
            app.find('.btn-sidebar-toggle').click()
            app.find('.sidebar.collapsed .sidebar-expand')
            wait_file(app.state_file, lambda t: json.loads(t)['sidebar_collapsed'] is True)
            app.find('.sidebar-expand').click()
            wait_file(app.state_file, lambda t: json.loads(t)['sidebar_collapsed'] is False)

    def test_restart_restores_the_workspace_the_file_and_the_settings(self):
        scratch = Path(tempfile.mkdtemp(prefix='lyrnox-e2e-restore-'))
        try:
            home = scratch / 'home'
            workspace = scratch / 'workspace'
            (workspace / 'docs').mkdir(parents=True)
            (workspace / 'docs' / 'read.md').write_text('# Restored\n\nStill here.\n',
                                                        encoding='utf-8')
            with LyrnoxApp(home=home, state={'current_dir': str(workspace)},
                           name='shell-restore-1') as app:
                wait_rows(app, ['docs'])
                row(app, 'docs').click()
                wait_rows(app, ['docs', 'read.md'])
                row(app, 'read.md').click()
                app.wait_for('document.querySelector(".preview-scroll")?.textContent'
                             '.includes("Still here.")')
                app.execute('const s = [...document.querySelectorAll(".reader-control select")]'
                            '.find((e) => [...e.options].some((o) => o.value === "sepia"));'
                            's.value = "sepia"; s.dispatchEvent(new Event("change"));')
                wait_file(app.state_file, lambda t: json.loads(t)['reading_theme'] == 'sepia')
                app.close()
            with LyrnoxApp(home=home, name='shell-restore-2') as app:
                app.wait_for('document.querySelector(".preview-scroll")?.textContent'
                             '.includes("Still here.")')
                self.assertIn('theme-sepia', app.find('.app-layout').attribute('class'))
                self.assertEqual(app.execute('return document.querySelector(".dir-path").textContent;'),
                                 str(workspace))
                # the first run wrote the agent context folder into the workspace
                wait_rows(app, ['.lyrnox', 'docs'])
                row(app, 'docs').click()
                wait_rows(app, ['.lyrnox', 'docs', 'read.md'])
                self.assertIn('active', row(app, 'read.md').attribute('class'))
                self.assertEqual(app.execute('return document.querySelector(".terminal-panel")'
                                             '.classList.contains("expanded");'), False)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def test_dropping_a_folder_or_a_file(self):
        scratch = Path(tempfile.mkdtemp(prefix='lyrnox-e2e-drop-'))
        try:
            other = scratch / 'other'
            other.mkdir()
            (other / 'dropped.md').write_text('# Dropped\n\nArrived by drop.\n', encoding='utf-8')
            with LyrnoxApp(workspace=WORKSPACE, name='shell-drop') as app:
                wait_rows(app, ['docs', 'src', 'archive.zip', 'notes.md', 'zeta.txt'])
                ratio = app.execute('return window.devicePixelRatio;')
                # a folder dropped anywhere becomes the workspace
                drop(app, [str(other), str(app.workspace)], 900 * ratio)
                wait_rows(app, ['dropped.md'])
                wait_file(app.state_file, lambda t: json.loads(t)['current_dir'] == str(other))
                # a file dropped on the explorer opens its folder only (which holds the agent
                # context folder by now)
                drop(app, [str(app.workspace / 'zeta.txt')], 20 * ratio)
                wait_rows(app, ['.lyrnox', 'docs', 'src', 'archive.zip', 'notes.md', 'zeta.txt'])
                self.assertEqual(read_state(app)['selected_file'], '')
                # a file dropped elsewhere is opened as well
                drop(app, [str(other / 'dropped.md')], 700 * ratio)
                app.wait_for('document.querySelector(".preview-scroll")?.textContent'
                             '.includes("Arrived by drop.")')
                state = wait_file(app.state_file,
                                  lambda t: json.loads(t)['selected_file'] == str(other / 'dropped.md'))
                self.assertEqual(json.loads(state)['current_dir'], str(other))
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def test_screenshot_per_theme(self):
        artifacts = Path(os.environ.get('LYRNOX_E2E_ARTIFACTS') or tempfile.gettempdir())
        for theme in ('light', 'sepia', 'dark'):
            with LyrnoxApp(workspace=WORKSPACE, name=f'shell-theme-{theme}') as app:
                wait_rows(app, ['docs', 'src', 'archive.zip', 'notes.md', 'zeta.txt'])
                app.execute('const s = [...document.querySelectorAll(".reader-control select")]'
                            '.find((e) => [...e.options].some((o) => o.value === arguments[0]));'
                            's.value = arguments[0]; s.dispatchEvent(new Event("change"));', theme)
                app.wait_for(f'document.querySelector(".app-layout.theme-{theme}") !== null')
                row(app, 'src').click()
                wait_rows(app, ['docs', 'src', 'main.ts', 'archive.zip', 'notes.md', 'zeta.txt'])
                row(app, 'notes.md').click()
                app.wait_for('document.querySelector(".preview-scroll")?.textContent'
                             '.includes("Hello from the end-to-end test.")')
                app.press_keys('\ue009', '`')
                app.wait_for('document.querySelector(".terminal-panel.expanded") !== null')
                time.sleep(0.5)
                path = app.screenshot(artifacts / f'shell-theme-{theme}.png')
                self.assertGreater(path.stat().st_size, 10_000)


if __name__ == '__main__':
    unittest.main()
