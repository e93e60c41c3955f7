#!/usr/bin/env python3
"""Started by WebKitWebDriver in place of the browser: runs the test build of the window
(LYRNOX_E2E_BINARY) without arguments, passes termination signals on, and writes the
window's exit status to LYRNOX_E2E_EXIT_FILE when it ends."""

import os
import signal
import subprocess
import sys


def main():
    binary = os.environ['LYRNOX_E2E_BINARY']
    exit_file = os.environ.get('LYRNOX_E2E_EXIT_FILE')
    child = subprocess.Popen([binary])

    def forward(signum, _frame):
        child.send_signal(signum)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, forward)
    code = child.wait()
    if exit_file:
        with open(exit_file + '.tmp', 'w', encoding='utf-8') as out:
            out.write(str(code))
        os.replace(exit_file + '.tmp', exit_file)
    return code if code >= 0 else 128 - code


if __name__ == '__main__':
    sys.exit(main())
