"""The terminal panel in the real window: a bash session in the workspace, typing, resizing,
the shell's exit, Restart, the coding agent's launch and the shell's end with the window."""

import os
import re
import stat
import tempfile
import time
import unittest
from pathlib import Path

from lyrnox_e2e import LyrnoxApp

CONTROL = '\ue009'
ENTER = '\ue007'

# The emulator's rows as text, one line per row.
SCREEN = ('return [...document.querySelectorAll(".terminal-surface .xterm-rows > div")]'
          '.map((row) => row.textContent.replace(/\\u00a0/g, " ")).join("\\n");')
STATUS = 'return document.querySelector(".terminal-status")?.textContent ?? null;'


def screen(app):
    return app.execute(SCREEN)


def wait_screen(app, pattern, timeout=30):
    """Waits until the emulator shows text matching the pattern; the match."""
    deadline = time.monotonic() + timeout
    text = ''
    while time.monotonic() < deadline:
        text = screen(app)
        found = re.search(pattern, text)
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError(f'{pattern!r} not on the terminal screen:\n{text}')


def wait_status(app, expected, timeout=30):
    deadline = time.monotonic() + timeout
    status = None
    while time.monotonic() < deadline:
        status = app.execute(STATUS)
        if status == expected:
            return
        time.sleep(0.1)
    raise AssertionError(f'status {status!r}, expected {expected!r}')


def type_line(app, text):
    app.send_keys(app.find('.terminal-surface .xterm-helper-textarea'), text + ENTER)


def process_gone(pid, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.05)
    return False


class TerminalPanelTest(unittest.TestCase):
    def test_a_bash_session_in_the_workspace_follows_typing_size_exit_restart_and_close(self):
        files = {'notes.md': '# Notes\n'}
        with LyrnoxApp(name='terminal-session', workspace=files,
                       state={'terminal_shell': 'bash'}) as app:
            app.find('.tree-row')
            app.execute('document.body.focus();')
            app.press_keys(CONTROL, '`')
            wait_status(app, 'Running')

            workspace = os.path.realpath(app.workspace)
            type_line(app, 'pwd')
            wait_screen(app, re.escape(workspace) + r'\s*\n')

            type_line(app, 'echo lyrnox-$((6*7))')
            wait_screen(app, r'echo lyrnox-\$\(\(6\*7\)\)')
            wait_screen(app, r'\nlyrnox-42\s*\n')

            # The panel's size reaches the shell.
            type_line(app, 'echo size=$(stty size)')
            before = wait_screen(app, r'\nsize=(\d+) (\d+)')
            rows_shown = app.execute(
                'return document.querySelectorAll(".terminal-surface .xterm-rows > div").length;')
            self.assertEqual(int(before.group(1)), rows_shown)
            rect = app.window_rect()
            app.set_window_rect(width=rect['width'] - 300, height=rect['height'] - 100)
            # The new size reaches the shell after the panel's debounced fit.
            narrower = None
            for attempt in range(20):
                time.sleep(0.5)
                type_line(app, f'clear; echo resized{attempt}=$(stty size)')
                after = wait_screen(app, rf'resized{attempt}=(\d+) (\d+)')
                if int(after.group(2)) < int(before.group(2)):
                    narrower = after
                    break
            self.assertIsNotNone(narrower, 'the shell never saw the narrower panel')

            # The shell's own end, then Restart.
            type_line(app, 'exit 3')
            wait_status(app, 'Exited (3)')
            self.assertEqual(app.find_all('button[title="Stop terminal"]'), [])
            app.find('button[title="Restart terminal"]').click()
            wait_status(app, 'Running')
            type_line(app, 'echo again-$((1+1)) pid=$$')
            pid = int(wait_screen(app, r'again-2 pid=(\d+)').group(1))

            # Closing the window ends the shell, and the app exits cleanly although the shell's
            # exit event comes after the window is gone.
            self.assertEqual(app.close(), 0)
            self.assertTrue(process_gone(pid), f'shell {pid} outlived the window')

    def test_the_codex_button_types_the_agent_command_then_the_context_prompt(self):
        with tempfile.TemporaryDirectory(prefix='lyrnox-agent-') as tools:
            record = Path(tools) / 'record.txt'
            agent = Path(tools) / 'codex'
            agent.write_text('#!/bin/sh\n'
                             'printf "agent ready\\n"\n'
                             'while IFS= read -r line; do\n'
                             f'  printf "%s\\n" "$line" >> "{record}"\n'
                             'done\n', encoding='utf-8')
            agent.chmod(agent.stat().st_mode | stat.S_IXUSR)
            old_path = os.environ.get('PATH', '')
            os.environ['PATH'] = f'{tools}:{old_path}'
            try:
                with LyrnoxApp(name='terminal-codex', workspace={'notes.md': '# Notes\n'},
                               state={'terminal_shell': 'bash'}) as app:
                    app.find('.tree-row')
                    app.find('button.codex-launch').click()
                    wait_status(app, 'Running')
                    wait_screen(app, r'agent ready')
                    context = f'{app.workspace}/.lyrnox/codex-context.md'
                    deadline = time.monotonic() + 30
                    lines = []
                    while time.monotonic() < deadline and not lines:
                        if record.exists():
                            lines = record.read_text(encoding='utf-8').splitlines()
                        time.sleep(0.1)
                    self.assertTrue(lines, 'the agent received no prompt')
                    prompt = lines[0]
                    self.assertTrue(prompt.startswith('Please read the Lyrnox context file at "'),
                                    prompt)
                    self.assertTrue(prompt.endswith('/.lyrnox/codex-context.md" before responding.'),
                                    prompt)
                    quoted = prompt.split('"')[1]
                    self.assertEqual(os.path.realpath(quoted), os.path.realpath(context))
                    self.assertTrue(Path(quoted).is_file())
                    self.assertTrue(app.find_all('button.codex-sync'))
            finally:
                os.environ['PATH'] = old_path


if __name__ == '__main__':
    unittest.main()
