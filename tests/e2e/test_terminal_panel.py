"""The terminal panel in the real window: a bash session in the workspace, typing, resizing,
the shell's exit, Restart, the coding agent's launch and the shell's end with the window; a
paste into a program that does not read, and a program that floods the panel."""

import contextlib
import os
import re
import stat
import sys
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


@contextlib.contextmanager
def bash_in_panel(name, state=None, timeout=30):
    """The window on a small workspace with the terminal panel shown (Ctrl+`) and its bash
    session running."""
    with LyrnoxApp(name=name, workspace={'notes.md': '# Notes\n'},
                   state={'terminal_shell': 'bash', **(state or {})}) as app:
        app.find('.tree-row')
        app.execute('document.body.focus();')
        app.press_keys(CONTROL, '`')
        wait_status(app, 'Running', timeout)
        yield app


def type_line(app, text):
    app.send_keys(app.find('.terminal-surface .xterm-helper-textarea'), text + ENTER)


# Pastes text into the emulator as the clipboard would, then times command round trips from
# the page for a while: resolves with their durations in milliseconds.
PASTE_THEN_TIME_COMMANDS = r'''
const [text, samples, done] = arguments;
const data = new DataTransfer();
data.setData('text/plain', text);
const textarea = document.querySelector('.terminal-surface .xterm-helper-textarea');
textarea.focus();
textarea.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true,
                                                     cancelable: true }));
const times = [];
const next = () => {
  if (times.length >= samples) { done(times); return; }
  const start = performance.now();
  window.__lyrnoxE2E.call('is_directory', { path: '/' }, () => {
    times.push(performance.now() - start);
    setTimeout(next, 100);
  });
};
setTimeout(next, 50);
'''


def web_process_rss(app):
    """The resident memory (bytes) of the web process that shows the app's page."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat', encoding='utf-8', errors='replace') as stat_file:
                fields = stat_file.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    pending = [app._driver.pid]
    found = []
    while pending:
        pid = pending.pop()
        for child in children.get(pid, []):
            pending.append(child)
            try:
                with open(f'/proc/{child}/comm', encoding='utf-8') as comm:
                    if comm.read().strip().startswith('WebKitWebProces'):
                        found.append(child)
            except OSError:
                pass
    if not found:
        raise AssertionError('no web process found under the window')
    total = 0
    for pid in found:
        with open(f'/proc/{pid}/status', encoding='utf-8') as status:
            for line in status:
                if line.startswith('VmRSS:'):
                    total = max(total, int(line.split()[1]) * 1024)
    return total


def flood_the_panel(app, seconds):
    """Runs `yes` in the panel's bash for a while, then Ctrl+C. The web process's resident
    memory at idle and at its highest during the flood, and the seconds from Ctrl+C until
    the screen shows the shell's prompt again and stays still."""
    type_line(app, "PS1='flood-done> '")
    wait_screen(app, r'\nflood-done> \s*$')
    time.sleep(1)
    idle = web_process_rss(app)
    type_line(app, 'yes')
    wait_screen(app, r'\ny\s*\ny\s*\ny')
    highest = idle
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        highest = max(highest, web_process_rss(app))
        time.sleep(0.5)
    pressed = time.monotonic()
    app.press_keys(CONTROL, 'c')
    still = None
    last = None
    while time.monotonic() - pressed < 30:
        text = screen(app)
        if re.search(r'\^C\s*\nflood-done> \s*$', text):
            if text == last:
                break
            still = time.monotonic()
            last = text
        time.sleep(0.05)
    else:
        raise AssertionError('the output never stopped after Ctrl+C:\n' + screen(app))
    return idle, highest, still - pressed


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
        with bash_in_panel('terminal-session') as app:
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

    def test_a_paste_into_a_program_that_does_not_read_leaves_the_page_responsive(self):
        with bash_in_panel('terminal-paste') as app:
            type_line(app, 'sleep 5')
            wait_screen(app, r'sleep 5\s*\n')
            # 100 KB of comment lines, more than the terminal takes in, and a last command.
            paste = ('# ' + 'p' * 97 + '\n') * 1000 + 'echo paste-$((40+2))-done\n'
            times = app.execute_async(PASTE_THEN_TIME_COMMANDS, paste, 10, timeout=60)
            times.sort()
            # While the pasted input waits for the program, commands are served at once (the
            # goal is 100 ms; the margins leave room for a loaded machine, while a command
            # held behind the paste would wait for the program's 5 seconds).
            self.assertLess(times[len(times) // 2], 250, times)
            self.assertLess(times[-1], 2500, times)
            # Once the program has ended, the shell takes the whole paste up.
            wait_screen(app, r'\npaste-42-done\s*\n', timeout=120)

    def test_a_flooding_program_is_held_back_and_ctrl_c_stops_it_at_once(self):
        seconds = float(os.environ.get('LYRNOX_E2E_FLOOD_SECONDS', '8'))
        with bash_in_panel('terminal-flood') as app:
            idle, highest, stopped = flood_the_panel(app, seconds)
            # What the web process gains is garbage the engine has not collected yet: it grows
            # with the pace the emulator parses at, so it is largest on an idle machine. The
            # goal (150 MB over 30 s) is bench/terminal/flood_bench.py's, not an assertion here.
            growth = (highest - idle) / 2**20
            print(f'web process grew by {growth:.0f} MB during the flood', file=sys.stderr)
            # The goal is 1 s (bench/terminal/flood_bench.py measures it); the margin leaves
            # room for a loaded machine, where the output used to go on for half a minute.
            self.assertLess(stopped, 3.0, f'output went on for {stopped:.2f} s after Ctrl+C')


if __name__ == '__main__':
    unittest.main()
