"""How the window's process starts and fails, without WebDriver."""

import os
import subprocess
import unittest
from pathlib import Path

from lyrnox_e2e import VirtualDisplay, default_binary


def run(binary, extra_env, display=None, timeout=30):
    env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY')}
    env.update(extra_env)
    if display:
        env['DISPLAY'] = display
    return subprocess.run([str(binary)], env=env, capture_output=True, text=True, timeout=timeout)


class StartupTest(unittest.TestCase):
    def test_a_context_that_fails_to_build_ends_the_process_with_101_and_one_line(self):
        display = VirtualDisplay()
        try:
            result = run(default_binary(), {'LYRNOX_E2E_FAIL_CONTEXT': '1'}, display.start())
        finally:
            display.stop()
        self.assertEqual(result.returncode, 101)
        lines = [line for line in result.stderr.splitlines() if line.strip()]
        self.assertEqual(lines[-2:], [
            "thread 'app-context' failed: building the context failed as the test asked",
            'the generated application context failed during its creation'])

    def test_without_a_display_the_product_ends_with_101_and_the_framework_error(self):
        product = Path(default_binary()).with_name('lyrnox')
        if not product.exists():
            self.skipTest(f'{product} is not built')
        result = run(product, {})
        self.assertEqual(result.returncode, 101)
        self.assertEqual(result.stderr.strip().splitlines()[-1],
                         'error while running the application: cannot open the display')


if __name__ == '__main__':
    unittest.main()
