"""End-to-end test helpers: the real Lyrnox window under Xvfb, driven through WebKitWebDriver.

    from lyrnox_e2e import LyrnoxApp

    with LyrnoxApp(workspace={'notes.md': '# Hello'}) as app:
        app.wait_for('document.querySelector(".sidebar") !== null')
        app.click(app.find('.tree-item'))
        assert app.invoke('get_file_name', {'path': '/tmp/a.txt'}) == 'a.txt'
        status = app.close()          # the window's exit status

Only Python's standard library; WebDriver's JSON protocol over urllib. Every wait has a timeout.
See tests/e2e/README.md.
"""

import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf'
DEFAULT_TIMEOUT = 20.0


class E2EError(Exception):
    """The harness could not do what was asked (start, find, wait...)."""


class WebDriverError(E2EError):
    def __init__(self, status, error, message):
        super().__init__(f'{error}: {message} (HTTP {status})')
        self.status = status
        self.error = error
        self.message = message


class CommandRejected(Exception):
    """A command answered with its error text."""

    def __init__(self, text):
        super().__init__(text)
        self.text = text


def _free_port():
    with socket.socket() as sock:
        sock.bind(('127.0.0.1', 0))
        return sock.getsockname()[1]


def _wait(predicate, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            result = predicate()
            if result:
                return result
        except Exception as error:  # keep polling until the deadline
            last_error = error
        time.sleep(interval)
    raise E2EError(f'timed out after {timeout:.1f} s waiting for {what}'
                   + (f' (last error: {last_error})' if last_error else ''))


def default_binary():
    """The test build of the window: $LYRNOX_E2E_BINARY, else build/lyrnox-e2e."""
    if os.environ.get('LYRNOX_E2E_BINARY'):
        return Path(os.environ['LYRNOX_E2E_BINARY'])
    return HERE.parent.parent / 'build' / 'lyrnox-e2e'


class VirtualDisplay:
    """An Xvfb server on a free display number."""

    def __init__(self, width=1920, height=1080, timeout=15.0):
        self.width, self.height, self.timeout = width, height, timeout
        self.process = None
        self.display = None

    def start(self):
        xvfb = shutil.which('Xvfb')
        if not xvfb:
            raise E2EError('Xvfb is not installed (Debian package xvfb)')
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            [xvfb, '-displayfd', str(write_fd), '-screen', '0',
             f'{self.width}x{self.height}x24', '-nolisten', 'tcp', '-noreset'],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b''
        deadline = time.monotonic() + self.timeout
        os.set_blocking(read_fd, False)
        try:
            while not number.endswith(b'\n'):
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise E2EError('Xvfb did not start')
                try:
                    chunk = os.read(read_fd, 16)
                except BlockingIOError:
                    time.sleep(0.02)
                    continue
                if not chunk:
                    raise E2EError('Xvfb did not report its display')
                number += chunk
        finally:
            os.close(read_fd)
        self.display = ':' + number.decode().strip()
        return self.display

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=5)
        self.process = None


class Element:
    def __init__(self, app, element_id):
        self.app = app
        self.id = element_id

    def click(self):
        self.app.click(self)

    def send_keys(self, text):
        self.app.send_keys(self, text)

    @property
    def text(self):
        return self.app.text(self)

    def attribute(self, name):
        return self.app.attribute(self, name)

    def __repr__(self):
        return f'Element({self.id})'


class LyrnoxApp:
    """One run of the window with its own display, home folder and settings.

    workspace: None, or a dict {relative path: text or bytes} written into a fresh folder
        (self.workspace) that the saved settings name as the current folder.
    state: extra settings for state.json (snake_case keys, merged over the defaults).
    home: an existing folder to use as HOME (default: a fresh temporary one).
    """

    def __init__(self, workspace=None, state=None, home=None, binary=None, artifacts=None,
                 name='lyrnox', display=None, start_timeout=DEFAULT_TIMEOUT):
        self.binary = Path(binary) if binary else default_binary()
        self.name = name
        self.artifacts = Path(artifacts or os.environ.get('LYRNOX_E2E_ARTIFACTS')
                              or tempfile.gettempdir())
        self.start_timeout = start_timeout
        self._scratch = Path(tempfile.mkdtemp(prefix='lyrnox-e2e-'))
        self.home = Path(home) if home else self._scratch / 'home'
        self.config_home = self.home / '.config'
        self.state_file = self.config_home / 'com.lyrnox.desktop' / 'state.json'
        self.workspace = None
        self._workspace_files = workspace
        self._state = state
        self._own_display = display is None
        self.display = display
        self._xvfb = None
        self._driver = None
        self._driver_log = None
        self._port = None
        self.session = None
        self.exit_file = self._scratch / 'exit-status'
        self.exit_status = None

    # -- life cycle --------------------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None and self.session:
            try:
                self.screenshot(self.artifacts / f'{self.name}-failure-{int(time.time())}.png')
            except Exception:
                pass
        self.stop()
        return False

    def prepare_files(self):
        for folder in (self.home, self.config_home, self._scratch / 'data', self._scratch / 'cache'):
            folder.mkdir(parents=True, exist_ok=True)
        runtime = self._scratch / 'runtime'
        runtime.mkdir(mode=0o700, exist_ok=True)
        state = None
        if self._workspace_files is not None:
            self.workspace = self._scratch / 'workspace'
            self.workspace.mkdir(exist_ok=True)
            for relative, content in self._workspace_files.items():
                path = self.workspace / relative
                path.parent.mkdir(parents=True, exist_ok=True)
                if isinstance(content, bytes):
                    path.write_bytes(content)
                else:
                    path.write_text(content, encoding='utf-8')
            state = {'current_dir': str(self.workspace), 'selected_file': '', 'zoom': 100}
        if self._state is not None:
            state = {'current_dir': '', 'selected_file': '', 'zoom': 100, **(state or {}),
                     **self._state}
        if state is not None:
            self.state_file.parent.mkdir(parents=True, exist_ok=True)
            self.state_file.write_text(json.dumps(state), encoding='utf-8')

    def environment(self):
        env = dict(os.environ)
        env.update({
            'DISPLAY': self.display,
            'HOME': str(self.home),
            'XDG_CONFIG_HOME': str(self.config_home),
            'XDG_DATA_HOME': str(self._scratch / 'data'),
            'XDG_CACHE_HOME': str(self._scratch / 'cache'),
            'XDG_RUNTIME_DIR': str(self._scratch / 'runtime'),
            'LYRNOX_E2E_BINARY': str(self.binary),
            'LYRNOX_E2E_EXIT_FILE': str(self.exit_file),
            'GTK_A11Y': 'none',
            'NO_AT_BRIDGE': '1',
        })
        env.pop('WAYLAND_DISPLAY', None)
        env.pop('DBUS_SESSION_BUS_ADDRESS', None)
        return env

    def start(self):
        if not self.binary.exists():
            raise E2EError(f'{self.binary} does not exist: build the target lyrnox-e2e')
        driver = shutil.which('WebKitWebDriver')
        if not driver:
            raise E2EError('WebKitWebDriver is not installed (Debian package webkit2gtk-driver)')
        self.prepare_files()
        if self._own_display:
            self._xvfb = VirtualDisplay()
            self.display = self._xvfb.start()
        self._port = _free_port()
        self._driver_log = open(self._scratch / 'webdriver.log', 'wb')
        self._driver = subprocess.Popen([driver, f'--port={self._port}'], env=self.environment(),
                                        stdout=self._driver_log, stderr=subprocess.STDOUT)
        _wait(lambda: self._request('GET', '/status', timeout=2).get('ready'), 10,
              'WebKitWebDriver to listen')
        capabilities = {'capabilities': {'alwaysMatch': {
            'webkitgtk:browserOptions': {'binary': str(HERE / 'launch.py'), 'args': []},
            'timeouts': {'script': int(DEFAULT_TIMEOUT * 1000), 'implicit': 0,
                         'pageLoad': int(DEFAULT_TIMEOUT * 1000)},
        }}}
        answer = self._request('POST', '/session', capabilities, timeout=self.start_timeout)
        self.session = answer['sessionId']
        self.wait_for("document.readyState === 'complete' && location.protocol === 'lyrnox:'"
                      " && document.getElementById('app') !== null", self.start_timeout,
                      'the interface to load')
        self._install_page_helpers()
        return self

    def close(self, timeout=10.0):
        """Closes the window as a user would and returns the window's exit status."""
        try:
            self._request('DELETE', f'/session/{self.session}/window', timeout=timeout)
        except (WebDriverError, OSError):
            pass  # the window may be gone before the answer comes back
        self.exit_status = int(_wait(lambda: self.exit_file.exists() and
                                     self.exit_file.read_text().strip(), timeout,
                                     'the window to exit'))
        return self.exit_status

    def stop(self):
        if self.session:
            try:
                self._request('DELETE', f'/session/{self.session}', timeout=10)
            except (E2EError, OSError):
                pass
            self.session = None
        if self._driver and self._driver.poll() is None:
            self._driver.terminate()
            try:
                self._driver.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._driver.kill()
                self._driver.wait(timeout=5)
        self._driver = None
        if self._driver_log:
            self._driver_log.close()
            self._driver_log = None
        if self._xvfb:
            self._xvfb.stop()
            self._xvfb = None
        shutil.rmtree(self._scratch, ignore_errors=True)

    # -- WebDriver ---------------------------------------------------------------------

    def _request(self, method, path, body=None, timeout=DEFAULT_TIMEOUT):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f'http://127.0.0.1:{self._port}{path}', data=data,
                                         method=method,
                                         headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                payload = json.loads(response.read() or b'{}')
        except urllib.error.HTTPError as error:
            try:
                value = json.loads(error.read()).get('value', {})
            except ValueError:
                value = {}
            raise WebDriverError(error.code, value.get('error', 'unknown error'),
                                 value.get('message', '')) from None
        return payload.get('value', payload)

    def _session(self, method, path, body=None, timeout=DEFAULT_TIMEOUT):
        if not self.session:
            raise E2EError('the app is not running')
        return self._request(method, f'/session/{self.session}{path}', body, timeout)

    @staticmethod
    def _wrap(value):
        if isinstance(value, Element):
            return {ELEMENT_KEY: value.id}
        if isinstance(value, (list, tuple)):
            return [LyrnoxApp._wrap(v) for v in value]
        return value

    def _unwrap(self, value):
        if isinstance(value, dict) and ELEMENT_KEY in value:
            return Element(self, value[ELEMENT_KEY])
        if isinstance(value, list):
            return [self._unwrap(v) for v in value]
        return value

    def execute(self, script, *args, timeout=DEFAULT_TIMEOUT):
        """Runs a function body in the page; `arguments` holds args. Returns its value."""
        return self._unwrap(self._session('POST', '/execute/sync',
                                          {'script': script, 'args': self._wrap(list(args))},
                                          timeout + 5))

    def execute_async(self, script, *args, timeout=DEFAULT_TIMEOUT):
        """Runs a function body whose last argument is the callback that gives the value."""
        self._session('POST', '/timeouts', {'script': int(timeout * 1000)})
        return self._unwrap(self._session('POST', '/execute/async',
                                          {'script': script, 'args': self._wrap(list(args))},
                                          timeout + 5))

    def wait_for(self, expression, timeout=DEFAULT_TIMEOUT, what=None):
        """Polls a script expression in the page until it is truthy; returns its value."""
        return _wait(lambda: self.execute(f'return ({expression});', timeout=5), timeout,
                     what or expression, interval=0.1)

    def title(self):
        return self._session('GET', '/title')

    def screenshot(self, path):
        """Saves a PNG of the page."""
        data = base64.b64decode(self._session('GET', '/screenshot'))
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return path

    def window_rect(self):
        return self._session('GET', '/window/rect')

    def set_window_rect(self, width=None, height=None, x=None, y=None):
        body = {k: v for k, v in (('width', width), ('height', height), ('x', x), ('y', y))
                if v is not None}
        return self._session('POST', '/window/rect', body)

    # -- elements ----------------------------------------------------------------------

    def find(self, css, timeout=DEFAULT_TIMEOUT):
        """The first element matching a CSS selector, waiting for it to appear."""
        def attempt():
            try:
                return self._unwrap(self._session('POST', '/element',
                                                  {'using': 'css selector', 'value': css}))
            except WebDriverError as error:
                if error.error == 'no such element':
                    return None
                raise
        return _wait(attempt, timeout, f'element {css}')

    def find_all(self, css):
        return self._unwrap(self._session('POST', '/elements',
                                          {'using': 'css selector', 'value': css}))

    def click(self, element):
        self._session('POST', f'/element/{element.id}/click', {})

    def send_keys(self, element, text):
        self._session('POST', f'/element/{element.id}/value', {'text': text})

    def text(self, element):
        return self._session('GET', f'/element/{element.id}/text')

    def attribute(self, element, name):
        return self._session('GET', f'/element/{element.id}/attribute/{name}')

    def press_keys(self, *keys):
        """Sends key presses to the focused element, e.g. press_keys('\\ue009', '`') for
        Ctrl+Backquote (WebDriver key codes: \\ue009 Control, \\ue008 Shift, \\ue00a Alt)."""
        down = [{'type': 'keyDown', 'value': k} for k in keys]
        up = [{'type': 'keyUp', 'value': k} for k in reversed(keys)]
        self._session('POST', '/actions', {'actions': [
            {'type': 'key', 'id': 'keyboard', 'actions': down + up}]})
        self._session('DELETE', '/actions')

    # -- the native side -----------------------------------------------------------------

    def _install_page_helpers(self):
        self.execute(_PAGE_HELPERS)

    def call(self, command, args=None, timeout=DEFAULT_TIMEOUT):
        """Calls a command from the page: {'ok': True, 'value': ...} or {'ok': False,
        'error': text}. A byte answer gives {'ok': True, 'bytes': [...], 'length': n}."""
        return self.execute_async('window.__lyrnoxE2E.call(arguments[0], arguments[1], '
                                  'arguments[arguments.length - 1]);',
                                  command, args or {}, timeout=timeout)

    def invoke(self, command, args=None, timeout=DEFAULT_TIMEOUT):
        """The command's answer, or CommandRejected with its error text."""
        answer = self.call(command, args, timeout)
        if not answer['ok']:
            raise CommandRejected(answer['error'])
        return answer['value'] if 'value' in answer else answer

    def open_channel(self):
        """A channel the page collects messages of; pass channel_reference(id) as argument."""
        return self.execute('return window.__lyrnoxE2E.openChannel();')

    def channel_messages(self, channel_id):
        return self.execute('return window.__lyrnoxE2E.messages(arguments[0]);', channel_id)

    @staticmethod
    def channel_reference(channel_id):
        return f'__CHANNEL__:{channel_id}'


# The page side of call() and open_channel(): the page's own carrier, which the test build of
# the window has the page hand over (src/desktop/testing), so that the harness calls commands
# and opens channels exactly as the interface does, without a copy of the door's protocol.
_PAGE_HELPERS = r'''
if (window.__lyrnoxE2E) return;
const carrier = window.__lyrnoxTestCarrier;
if (!carrier) throw new Error('the page has not handed over its carrier');
const channels = new Map();
window.__lyrnoxE2E = {
  openChannel() {
    const messages = [];
    const id = carrier.openChannel((message) => { messages.push(message); });
    channels.set(id, messages);
    return id;
  },
  messages(id) { return channels.get(id) || []; },
  call(command, args, done) {
    carrier.invoke(command, args).then(
      (value) => done(value instanceof Uint8Array
        ? { ok: true, length: value.length, bytes: Array.from(value.subarray(0, 4096)) }
        : { ok: true, value }),
      (error) => done({ ok: false, error: String(error) }));
  },
};
'''
